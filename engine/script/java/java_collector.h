// The cycle collector of script payloads.
//
// Reference counts free every cell that nothing refers to any more; what
// they cannot free is a group of cells that refer to each other (an object
// and its thread, a list that points back at its head). The collector finds
// such groups by trial deletion over the counts:
//
// 1. Candidates. A traceable cell whose count drops but stays above 0 may
//    now be held only by a cycle; it goes into the candidate buffer (once,
//    until a collection looks at it).
// 2. Trial deletion. From a batch of candidates the collector walks every
//    cell they reach and takes off each count the references among those
//    cells. A cell whose count stays above 0 is held from outside the walked
//    cells (a local of a running or suspended script, a static field, a
//    timer, a native's handle): it and everything it reaches is live, and
//    their counts are given back. The cells left at 0 are held only by each
//    other: garbage.
// 3. Freeing. The garbage cells drop their references (which frees any leaf
//    they alone held) and are freed.
//
// So anything that holds a counted reference (JavaValue, CellRef) is a root
// without registering: the machine's frames and value stacks, suspended
// threads, pending timers' closures, static fields, natives' side tables.
// A native that keeps a raw Cell* across a point where a collection may run
// holds a CellRef instead (or a CollectionGuard while it runs).
//
// Collections run on the engine thread between script runs and at the
// machine's safe points (where a script allocates and no native is on the
// C++ stack below it), never inside a native: NativeRegistry holds a
// CollectionGuard while a native runs. Work is incremental: a slice takes a
// bounded batch of candidates, and the machine asks for a slice only when
// the buffer has grown past its threshold.
//
// The script runtime runs on one thread, so there is one collector per
// process, like the symbol table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/script/java/java_value.h"

namespace velk::java {

// Receives the references a cell lists in Cell::traceReferences.
class CellTracer {
public:
    explicit CellTracer(std::vector<Cell*>& out) : out_(out) {}
    void cell(Cell* cell) {
        if (cell && cell->traceable()) out_.push_back(cell);
    }
    // The cell a value holds (for a value with marks, its out-of-line
    // payload, which lists the payload cell in turn; marks hold only leaves).
    void value(const JavaValue& value) { cell(value.ownedCell()); }

private:
    std::vector<Cell*>& out_;
};

// State that a table outside the cells keeps for some cells (a thread's
// priority, a monitor), keyed by the cell's address. A table that does not
// hold its cells alive marks them (CellCollector::watch) and forgets a
// cell when it is freed, so that another cell at the same address does not
// inherit the state.
class CellSideTable {
public:
    virtual ~CellSideTable() = default;
    virtual void forget(Cell* cell) = 0;
};

class CellCollector {
public:
    constexpr CellCollector() = default;
    struct Stats {
        std::uint64_t slices = 0;
        std::uint64_t freed = 0;  // cells freed by the collector (not by their counts)
    };

    // Candidates that start a slice at a safe point, and a slice's batch.
    static constexpr std::size_t kSliceThreshold = 16384;
    static constexpr std::size_t kSliceCandidates = 16384;

    // Whether a safe point should run a slice now.
    bool wantsSlice() const { return (candidates_.size() >= kSliceThreshold || fullRequested_) && guards_ == 0; }
    // One slice: trial deletion over up to `maxCandidates` candidates, or
    // over every candidate when a full collection was asked for. Returns
    // the number of cells freed. Does nothing under a CollectionGuard.
    std::size_t collectSlice(std::size_t maxCandidates = kSliceCandidates);
    // Slices until no candidate is left (disposal, tests).
    std::size_t collectAll();
    // The next slice takes every candidate (GarbageCollector.flush).
    void requestFull() { fullRequested_ = true; }
    // Makes a cell a candidate of the next collection (GarbageCollector.push).
    void suggest(Cell* cell);

    std::size_t candidates() const { return candidates_.size(); }
    std::size_t liveCells() const { return liveCellCount; }
    const Stats& stats() const { return stats_; }
    bool guarded() const { return guards_ != 0; }

    void addSideTable(CellSideTable* table);
    void removeSideTable(CellSideTable* table);
    // Marks a cell as known to a side table: its freeing is reported.
    void watch(Cell* cell) { cell->collector_ |= Cell::kSideState; }

private:
    friend class Cell;
    friend class CollectionGuard;
    enum Colour : std::uint32_t { Black = 0, Gray = 1, White = 2 };

    static Colour colour(const Cell* cell) { return Colour((cell->collector_ & Cell::kColourMask) >> Cell::kColourShift); }
    static void paint(Cell* cell, Colour colour) {
        cell->collector_ = (cell->collector_ & ~Cell::kColourMask) | (std::uint32_t(colour) << Cell::kColourShift);
    }
    static std::uint32_t slot(const Cell* cell) { return cell->collector_ >> Cell::kSlotShift; }
    static void setSlot(Cell* cell, std::uint32_t slot) {
        cell->collector_ = (cell->collector_ & ((1u << Cell::kSlotShift) - 1)) | (slot << Cell::kSlotShift);
    }

    void add(Cell* cell);
    void remove(Cell* cell);
    void unlink(Cell* cell);
    void trace(Cell* cell);
    void markGray(const std::vector<Cell*>& roots);
    void scan(const std::vector<Cell*>& roots);
    void scanBlack(Cell* cell);
    std::size_t collectWhite(const std::vector<Cell*>& roots);

    std::vector<Cell*> candidates_;  // a cell's slot is its index + 1
    std::vector<Cell*> work_;        // the walk's stack
    std::vector<Cell*> black_;       // scanBlack's stack
    std::vector<Cell*> children_;    // what one cell lists
    std::vector<Cell*> garbage_;
    std::vector<CellSideTable*> sideTables_;
    Stats stats_;
    int guards_ = 0;
    bool collecting_ = false;
    bool fullRequested_ = false;
};

// The process's collector. It is never destroyed: cells held by static
// objects may be released during the process's exit, after every other
// static is gone.
namespace detail {
union CollectorStorage {
    constexpr CollectorStorage() : collector() {}
    ~CollectorStorage() {}
    CellCollector collector;
};
inline constinit CollectorStorage collectorStorage;
}  // namespace detail
inline CellCollector& cellCollector() { return detail::collectorStorage.collector; }

// No collection runs while one is alive: for code that holds raw cell
// pointers across calls that could reach a safe point.
class CollectionGuard {
public:
    CollectionGuard() { ++cellCollector().guards_; }
    ~CollectionGuard() { --cellCollector().guards_; }
    CollectionGuard(const CollectionGuard&) = delete;
    CollectionGuard& operator=(const CollectionGuard&) = delete;
};

}  // namespace velk::java

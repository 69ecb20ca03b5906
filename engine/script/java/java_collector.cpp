#include "engine/script/java/java_collector.h"

#include <algorithm>
#include <utility>

namespace velk::java {

// ---------------------------------------------------------------- cells

void Cell::destroy() {
    if (collector_ & (kSideState | ~((1u << kSlotShift) - 1))) [[unlikely]] cellCollector().unlink(this);
    delete this;
}

void Cell::released() {
    if (references_ == 0) {
        destroy();
    } else {
        cellCollector().add(this);
    }
}

void JavaObject::traceReferences(CellTracer& tracer) {
    for (const auto& [name, value] : fields) tracer.value(value);
}
void JavaObject::dropReferences() {
    // Moved out first: what the fields free must not see a half-cleared list.
    std::vector<std::pair<Symbol, JavaValue>> dropped = std::move(fields);
    fields.clear();
}

void JavaArray::traceReferences(CellTracer& tracer) {
    for (const JavaValue& item : items) tracer.value(item);
}
void JavaArray::dropReferences() {
    std::vector<JavaValue> dropped = std::move(items);
    items.clear();
}

void SuperPair::traceReferences(CellTracer& tracer) { tracer.value(receiver); }

void MarkedPayload::traceReferences(CellTracer& tracer) {
    if (payloadHoldsCell(kind)) tracer.cell(payload.cell);
}
void MarkedPayload::dropReferences() {
    if (!payloadHoldsCell(kind)) return;
    Cell* held = payload.cell;
    kind = PayloadKind::Null;
    held->release();
}
void SuperPair::dropReferences() { JavaValue dropped = std::move(receiver); }

// ---------------------------------------------------------------- the buffer

void CellCollector::add(Cell* cell) {
    candidates_.push_back(cell);
    setSlot(cell, std::uint32_t(candidates_.size()));
}

void CellCollector::remove(Cell* cell) {
    const std::uint32_t at = slot(cell) - 1;
    Cell* last = candidates_.back();
    candidates_[at] = last;
    setSlot(last, at + 1);
    candidates_.pop_back();
    setSlot(cell, 0);
}

void CellCollector::suggest(Cell* cell) {
    if (cell && cell->traceable() && slot(cell) == 0) add(cell);
}

// A cell is being freed: it leaves the buffer and every side table.
void CellCollector::unlink(Cell* cell) {
    if (slot(cell) != 0) remove(cell);
    if (cell->collector_ & Cell::kSideState) {
        cell->collector_ &= ~Cell::kSideState;
        // A table may remove itself while it forgets (when the cell held it).
        const std::vector<CellSideTable*> tables = sideTables_;
        for (CellSideTable* table : tables) {
            if (std::ranges::find(sideTables_, table) != sideTables_.end()) table->forget(cell);
        }
    }
}

void CellCollector::addSideTable(CellSideTable* table) { sideTables_.push_back(table); }
void CellCollector::removeSideTable(CellSideTable* table) { std::erase(sideTables_, table); }

// ---------------------------------------------------------------- trial deletion

void CellCollector::trace(Cell* cell) {
    children_.clear();
    CellTracer tracer(children_);
    cell->traceReferences(tracer);
}

// Step 2a: every cell the roots reach turns gray, and every reference
// between them is taken off its target's count.
void CellCollector::markGray(const std::vector<Cell*>& roots) {
    work_.clear();
    for (Cell* root : roots) {
        if (colour(root) == Gray) continue;
        paint(root, Gray);
        work_.push_back(root);
        while (!work_.empty()) {
            Cell* cell = work_.back();
            work_.pop_back();
            trace(cell);
            for (Cell* child : children_) {
                --child->references_;
                if (colour(child) != Gray) {
                    paint(child, Gray);
                    work_.push_back(child);
                }
            }
        }
    }
}

// A cell held from outside, and everything it reaches, is live: black, with
// the references among them counted again.
void CellCollector::scanBlack(Cell* start) {
    black_.clear();
    black_.push_back(start);
    paint(start, Black);
    while (!black_.empty()) {
        Cell* cell = black_.back();
        black_.pop_back();
        trace(cell);
        for (Cell* child : children_) {
            ++child->references_;
            if (colour(child) != Black) {
                paint(child, Black);
                black_.push_back(child);
            }
        }
    }
}

// Step 2b: a gray cell with a count left is live (scanBlack); one at 0 is
// white, garbage unless a live cell turns out to reach it.
void CellCollector::scan(const std::vector<Cell*>& roots) {
    work_.clear();
    for (Cell* root : roots) work_.push_back(root);
    while (!work_.empty()) {
        Cell* cell = work_.back();
        work_.pop_back();
        if (colour(cell) != Gray) continue;
        if (cell->references_ > 0) {
            scanBlack(cell);
            continue;
        }
        paint(cell, White);
        trace(cell);
        work_.insert(work_.end(), children_.begin(), children_.end());
    }
}

// Step 3: the white cells are garbage. Their references get their counts
// back; then each garbage cell is pinned (so that dropping the references
// among them frees none early), drops its references (a live cell it
// pointed at loses exactly that reference), and is freed. Returns how many
// were freed.
std::size_t CellCollector::collectWhite(const std::vector<Cell*>& roots) {
    garbage_.clear();
    work_.clear();
    for (Cell* root : roots) {
        if (colour(root) != White) continue;
        paint(root, Black);
        work_.push_back(root);
        while (!work_.empty()) {
            Cell* cell = work_.back();
            work_.pop_back();
            garbage_.push_back(cell);
            trace(cell);
            for (Cell* child : children_) {
                // The walk took this reference off the child's count; it
                // is given back, as dropping it below takes it off again
                // (a live child must end with its true count).
                ++child->references_;
                if (colour(child) == White) {
                    paint(child, Black);
                    work_.push_back(child);
                }
            }
        }
    }
    // A large pin keeps every drop among garbage cells above 0.
    constexpr std::uint32_t kPin = 1u << 30;
    std::vector<Cell*> garbage = std::move(garbage_);
    garbage_.clear();
    for (Cell* cell : garbage) cell->references_ = kPin;
    for (Cell* cell : garbage) cell->dropReferences();
    for (Cell* cell : garbage) cell->destroy();
    const std::size_t freed = garbage.size();
    garbage_ = std::move(garbage);  // keeps its capacity for the next slice
    garbage_.clear();
    return freed;
}

std::size_t CellCollector::collectSlice(std::size_t maxCandidates) {
    if (guards_ != 0 || collecting_ || candidates_.empty()) {
        if (candidates_.empty()) fullRequested_ = false;
        return 0;
    }
    collecting_ = true;
    const std::size_t take = fullRequested_ ? candidates_.size() : std::min(maxCandidates, candidates_.size());
    fullRequested_ = false;
    // 1. The batch leaves the buffer (the newest candidates first: they are
    //    the likeliest to be garbage).
    std::vector<Cell*> batch(candidates_.end() - std::ptrdiff_t(take), candidates_.end());
    candidates_.resize(candidates_.size() - take);
    for (Cell* cell : batch) setSlot(cell, 0);
    // 2. Trial deletion.
    markGray(batch);
    scan(batch);
    // 3. Freeing.
    const std::size_t before = liveCellCount;
    collectWhite(batch);
    const std::size_t freed = before - liveCellCount;
    ++stats_.slices;
    stats_.freed += freed;
    collecting_ = false;
    return freed;
}

std::size_t CellCollector::collectAll() {
    std::size_t freed = 0;
    while (!candidates_.empty() && guards_ == 0 && !collecting_) freed += collectSlice(candidates_.size());
    fullRequested_ = false;
    return freed;
}

namespace {

// At the process's exit every garbage cycle left is freed, so that leak
// checkers see only what static objects still hold.
struct CollectAtExit {
    ~CollectAtExit() { cellCollector().collectAll(); }
} collectAtExit;

}  // namespace

}  // namespace velk::java

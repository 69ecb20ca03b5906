// Random graphs of objects and arrays, changed and collected step by step.
// A shadow model of the same graph says which cells are reachable from the
// handles the fuzzer holds and what they refer to: after every collection
// each of them must still be there with exactly those references, and
// after a full collection nothing else may be alive.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "engine/script/java/java_collector.h"

namespace {

using namespace velk::java;

constexpr int kSlots = 4;

struct Node {
    bool array = false;
    std::array<int, kSlots> slots{-1, -1, -1, -1};  // ids of the targets
};

struct Graph {
    std::vector<Node> nodes;              // by id
    std::vector<Cell*> cells;             // by id; valid while reachable
    std::vector<std::pair<int, JavaValue>> handles;  // id and the counted reference

    Symbol field(int slot) {
        static const std::array<Symbol, kSlots> names{intern("f0"), intern("f1"), intern("f2"), intern("f3")};
        return names[std::size_t(slot)];
    }

    JavaValue make(bool array) {
        JavaValue value;
        if (array) {
            auto* cell = new JavaArray;
            cell->items.resize(kSlots, JavaValue::null(intern("Object")));
            value = JavaValue::cell(intern("Object[]"), PayloadKind::Array, cell);
        } else {
            value = JavaValue::object(new JavaObject(intern("Node")));
        }
        nodes.push_back(Node{array, {-1, -1, -1, -1}});
        cells.push_back(value.heapCell());
        return value;
    }

    // The value in a slot of a live cell, as the cell holds it.
    static JavaValue* slotOf(Cell* cell, bool array, Symbol name, int slot) {
        if (array) return &static_cast<JavaArray*>(cell)->items[std::size_t(slot)];
        return static_cast<JavaObject*>(cell)->find(name);
    }

    void set(int from, int slot, const JavaValue* target, int targetId) {
        Cell* cell = cells[std::size_t(from)];
        const Node& node = nodes[std::size_t(from)];
        JavaValue value = target ? *target : JavaValue::null(intern("Object"));
        if (node.array) {
            static_cast<JavaArray*>(cell)->items[std::size_t(slot)] = std::move(value);
        } else {
            static_cast<JavaObject*>(cell)->insert(field(slot), std::move(value));
        }
        nodes[std::size_t(from)].slots[std::size_t(slot)] = targetId;
    }

    // Walks the shadow graph from the handles and checks every reached
    // cell against it; returns how many cells are reachable.
    std::size_t check() {
        std::vector<char> seen(nodes.size(), 0);
        std::vector<int> stack;
        for (const auto& [id, value] : handles) {
            if (value.heapCell() != cells[std::size_t(id)]) std::abort();
            stack.push_back(id);
        }
        std::size_t reached = 0;
        while (!stack.empty()) {
            const int id = stack.back();
            stack.pop_back();
            if (seen[std::size_t(id)]) continue;
            seen[std::size_t(id)] = 1;
            ++reached;
            const Node& node = nodes[std::size_t(id)];
            Cell* cell = cells[std::size_t(id)];
            if (cell->references() == 0) std::abort();
            for (int slot = 0; slot < kSlots; ++slot) {
                const int target = node.slots[std::size_t(slot)];
                const JavaValue* held = slotOf(cell, node.array, field(slot), slot);
                if (target < 0) {
                    if (held && !held->isNull()) std::abort();
                    continue;
                }
                if (!held || held->heapCell() != cells[std::size_t(target)]) std::abort();
                stack.push_back(target);
            }
        }
        return reached;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CellCollector& collector = cellCollector();
    collector.collectAll();
    const std::size_t baseline = collector.liveCells();
    {
        Graph graph;
        std::size_t at = 0;
        auto next = [&]() -> unsigned { return at < size ? data[at++] : 0; };
        while (at < size && graph.nodes.size() < 4000) {
            const unsigned op = next() % 8;
            const unsigned a = next(), b = next();
            const std::size_t handles = graph.handles.size();
            switch (op) {
                case 0:
                case 1: {  // a new object or array, held
                    JavaValue value = graph.make(op == 1);
                    graph.handles.emplace_back(int(graph.nodes.size() - 1), std::move(value));
                    break;
                }
                case 2:
                case 3: {  // a reference from one held cell to another (or null)
                    if (handles == 0) break;
                    const auto& [from, fromValue] = graph.handles[a % handles];
                    const auto& [to, toValue] = graph.handles[b % handles];
                    if (op == 3 && (b & 0x80)) {
                        graph.set(from, int(a >> 6) % kSlots, nullptr, -1);
                    } else {
                        graph.set(from, int(a >> 6) % kSlots, &toValue, to);
                    }
                    break;
                }
                case 4: {  // a handle dropped
                    if (handles == 0) break;
                    graph.handles.erase(graph.handles.begin() + std::ptrdiff_t(a % handles));
                    break;
                }
                case 5: {  // a handle to a cell its holder reaches
                    if (handles == 0) break;
                    const int from = graph.handles[a % handles].first;
                    const int slot = int(b) % kSlots;
                    const int target = graph.nodes[std::size_t(from)].slots[std::size_t(slot)];
                    if (target < 0) break;
                    const JavaValue* held = Graph::slotOf(graph.cells[std::size_t(from)],
                                                          graph.nodes[std::size_t(from)].array, graph.field(slot), slot);
                    graph.handles.emplace_back(target, *held);
                    break;
                }
                case 6: {  // a slice
                    collector.collectSlice(std::size_t(a % 16) + 1);
                    graph.check();
                    break;
                }
                case 7: {  // a full collection: only what is reachable lives
                    if (b & 1) {
                        collector.requestFull();
                        collector.collectSlice(1);
                    } else {
                        collector.collectAll();
                    }
                    const std::size_t reached = graph.check();
                    if (collector.liveCells() != baseline + reached) std::abort();
                    break;
                }
            }
        }
        graph.check();
    }
    collector.collectAll();
    if (collector.liveCells() != baseline) std::abort();
    return 0;
}

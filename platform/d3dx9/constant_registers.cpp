/*
 * Decides which float constant registers each used global gets, then lays out the uniform block
 * that holds them. MeasureUniformBlock gives the declared and used register counts per member;
 * explicit registers are reserved first, overlaps among them are reported, and the rest go into
 * the lowest gaps that fit. Only when all have a place is the block laid out and a binding made
 * for each. An error ends the work with no bindings, and the diagnostics say why.
 */
#include "d3dx9/constant_registers.h"

#include <algorithm>
#include <bitset>
#include <numeric>

#include "d3dx9/uniform_block_layout.h"

namespace stand_in {

namespace {

constexpr const char* kGlobalBlockName = "$Global";

using RegisterFile = std::bitset<kFloatConstantRegisters>;

struct Candidate {
    // Index into the globals and the measured members alike, as both are in the same order.
    size_t member;
    uint32_t used;
    std::optional<uint32_t> placed;
};

bool RangeFree(const RegisterFile& taken, uint32_t first, uint32_t count) {
    // The end of the register file isn't checked here: the caller keeps first + count within it.
    for (uint32_t r = first; r < first + count; ++r) {
        if (taken[r]) return false;
    }
    return true;
}

void Take(RegisterFile* taken, uint32_t first, uint32_t count) {
    for (uint32_t r = first; r < std::min(first + count, kFloatConstantRegisters); ++r) {
        taken->set(r);
    }
}

std::optional<uint32_t> LowestFreeRun(const RegisterFile& taken, uint32_t count) {
    for (uint32_t first = 0; first + count <= kFloatConstantRegisters; ++first) {
        if (RangeFree(taken, first, count)) return first;
    }
    return std::nullopt;
}

// Two used globals with register(cN) whose used registers meet.
std::optional<Diagnostic> FindOverlap(const std::vector<GlobalDeclaration>& globals,
                                      const std::vector<Candidate>& used) {
    for (size_t j = 0; j < used.size(); ++j) {
        const GlobalDeclaration& later = globals[used[j].member];
        if (!later.explicit_register) continue;
        for (size_t i = 0; i < j; ++i) {
            const GlobalDeclaration& earlier = globals[used[i].member];
            if (!earlier.explicit_register) continue;
            const uint32_t a = *earlier.explicit_register;
            const uint32_t b = *later.explicit_register;
            // Two ranges meet when each starts before the other ends. c4 using 4 registers and c6
            // using 1 give 4 < 7 and 6 < 8, so c6, the first one shared, is reported. Only used
            // registers count, so a declared but unused tail may be shared.
            if (a < b + used[j].used && b < a + used[i].used) {
                return ErrorAt(later.where, "register c" + std::to_string(std::max(a, b)) +
                                                " used by both '" + earlier.name + "' and '" +
                                                later.name + "'");
            }
        }
    }
    return std::nullopt;
}

}  // namespace

ConstantPlacement PlaceConstantRegisters(const std::vector<GlobalDeclaration>& globals,
                                         SpirvModule* module) {
    ConstantPlacement out;
    for (const GlobalDeclaration& global : globals) {
        if (global.has_initializer) {
            out.diagnostics.push_back(
                WarningAt(global.where, "initializers of globals are not applied"));
        }
    }
    const auto measured = MeasureUniformBlock(*module, kGlobalBlockName);
    if (!measured) return out;
    // Globals and members are paired by index below, so with differing counts registers would go
    // to the wrong variables.
    if (measured->size() != globals.size()) {
        out.diagnostics.push_back(ErrorAt(globals.empty() ? SourceLocation{} : globals[0].where,
                                          "the global constants could not be matched up"));
        return out;
    }

    RegisterFile taken;
    std::vector<Candidate> used;
    for (size_t m = 0; m < globals.size(); ++m) {
        const GlobalDeclaration& global = globals[m];
        const BlockMemberRegisters& registers = (*measured)[m];
        if (global.explicit_register) {
            // c220 with 4 registers ends at c223 and fits; with 5 the sum is 225 and it is
            // refused. The loop goes on, so later globals are checked too.
            if (*global.explicit_register + registers.declared > kFloatConstantRegisters) {
                out.diagnostics.push_back(ErrorAt(
                    global.where, "register c" + std::to_string(*global.explicit_register) +
                                      " for '" + global.name + "' is past c" +
                                      std::to_string(kFloatConstantRegisters - 1)));
                continue;
            }
            // A reservation takes the whole variable, used or not.
            Take(&taken, *global.explicit_register, registers.declared);
        }
        // A reservation made above stays, but an unused global needs no binding.
        if (registers.used == 0) continue;
        if (global.in_integer_register) {
            // The host only ever sets float registers.
            out.diagnostics.push_back(WarningAt(
                global.where, "'" + global.name + "' is in an integer or boolean register, "
                              "which the host never sets; it reads " +
                              (global.is_bool ? "false" : "0")));
        } else {
            used.push_back({m, registers.used, global.explicit_register});
        }
    }
    if (auto overlap = FindOverlap(globals, used)) out.diagnostics.push_back(*overlap);
    if (HasError(out.diagnostics)) return out;

    // Largest used size first; stable, so ties keep declaration order.
    std::vector<size_t> order(used.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return used[a].used > used[b].used; });
    // With c0 reserved and two globals using 1 and 4 registers, the larger goes first, to c1-c4,
    // and the smaller to c5. Those with an explicit register are already placed.
    for (size_t index : order) {
        Candidate& candidate = used[index];
        if (candidate.placed) continue;
        candidate.placed = LowestFreeRun(taken, candidate.used);
        if (!candidate.placed) {
            out.diagnostics.push_back(
                ErrorAt(globals[candidate.member].where,
                        "'" + globals[candidate.member].name + "' does not fit in the " +
                            std::to_string(kFloatConstantRegisters) + " constant registers"));
            return out;
        }
        // Only the used part is taken, so the next variable may start right behind it.
        Take(&taken, *candidate.placed, candidate.used);
    }

    const std::vector<uint32_t> offsets = LayOutInRegisters(module, kGlobalBlockName);
    for (const Candidate& candidate : used) {
        const GlobalDeclaration& global = globals[candidate.member];
        // is_bool counts only together with is_integer; without is_integer a global is bound as
        // float.
        const uint32_t conversion = !global.is_integer ? kConstantAsFloat
                                    : global.is_bool   ? kConstantAsBool
                                                       : kConstantAsInt;
        out.bindings.push_back(
            {offsets[candidate.member], *candidate.placed, candidate.used, conversion});
    }
    return out;
}

}  // namespace stand_in

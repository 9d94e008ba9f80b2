// Registers as the Windows compiler gives them for ps_3_0: a register(cN) or
// register(sN) reserves the whole variable whether it is used or not; the
// other used constants go, largest used size first (ties in declaration
// order), to the first gap that holds them; used samplers take the first free
// registers the same way, largest first, and among those of one size the
// texture and sampler pairs of t.Sample(s, ...) (in the order the shader first
// samples them) before the declared samplers (in declaration order). Inputs
// are checked here too, once the passes have said which are read.
#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "optimize/pass_steps.h"

namespace hlsl::optimize {

namespace {

constexpr uint32_t kFloatRegisters = 224;
constexpr uint32_t kSamplerRegisters = 16;

// Which resource holds each register, for one register file.
class RegisterFile {
public:
    RegisterFile(char letter, uint32_t size) : letter_(letter), owner_(size, kFree) {}

    uint32_t size() const { return static_cast<uint32_t>(owner_.size()); }
    std::string Name(uint32_t index) const { return letter_ + std::to_string(index); }

    // The first register of [first, first + count) a used variable holds, or size().
    uint32_t FirstOwned(uint32_t first, uint32_t count) const {
        for (uint32_t r = first; r < first + count && r < size(); ++r)
            if (owner_[r] >= 0) return r;
        return size();
    }

    int32_t Owner(uint32_t index) const { return owner_[index]; }

    void Take(uint32_t first, uint32_t count, int32_t owner) {
        for (uint32_t r = first; r < first + count && r < size(); ++r) owner_[r] = owner;
    }

    // The first gap of `count` free registers, or size().
    uint32_t FirstFit(uint32_t count) const {
        uint32_t run = 0;
        for (uint32_t r = 0; r < size(); ++r) {
            run = owner_[r] == kFree ? run + 1 : 0;
            if (run == count) return r + 1 - count;
        }
        return size();
    }

    // Reserved by an unused register(...) variable: blocks placement, clashes with nothing.
    static constexpr int32_t kReserved = -2;

private:
    static constexpr int32_t kFree = -1;
    char letter_;
    std::vector<int32_t> owner_;
};

template <class T>
std::vector<size_t> InDeclarationOrder(const std::vector<T>& items) {
    std::vector<size_t> order(items.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return items[a].declaration_order < items[b].declaration_order;
    });
    return order;
}

// register(xN) variables: reserves their whole size; the used ones own what
// they read, and two used ones may not read the same register.
template <class T, class UsedCount, class WholeCount>
void PlaceExplicit(std::vector<T>* items, const std::vector<size_t>& order, RegisterFile* file,
                   UsedCount used_count, WholeCount whole_count, Diagnostics* diagnostics) {
    for (size_t i : order) {
        T& item = (*items)[i];
        if (item.explicit_register < 0) continue;
        const uint32_t first = static_cast<uint32_t>(item.explicit_register);
        if (!item.used) {
            for (uint32_t r = first; r < first + whole_count(item) && r < file->size(); ++r)
                if (file->Owner(r) < 0) file->Take(r, 1, RegisterFile::kReserved);
            continue;
        }
        const uint32_t count = used_count(item);
        if (uint64_t{first} + count > file->size()) {
            diagnostics->Error(item.where, "'" + item.name + "' at register " + file->Name(first) +
                                               " needs " + std::to_string(count) +
                                               " registers, beyond " +
                                               file->Name(file->size() - 1));
            continue;
        }
        const uint32_t clash = file->FirstOwned(first, count);
        if (clash < file->size()) {
            diagnostics->Error(item.where, "register " + file->Name(clash) + " used by both '" +
                                               (*items)[file->Owner(clash)].name + "' and '" +
                                               item.name + "'");
            continue;
        }
        file->Take(first, count, static_cast<int32_t>(i));
        item.assigned_register = item.explicit_register;
        // The rest of the variable stays reserved for no one.
        for (uint32_t r = first + count; r < first + whole_count(item) && r < file->size(); ++r)
            if (file->Owner(r) < 0) file->Take(r, 1, RegisterFile::kReserved);
    }
}

void PlaceUniforms(ir::Program* program, Diagnostics* diagnostics) {
    std::vector<ir::Uniform>& uniforms = program->uniforms;
    for (ir::Uniform& uniform : uniforms) uniform.assigned_register = -1;
    RegisterFile file('c', kFloatRegisters);
    const std::vector<size_t> order = InDeclarationOrder(uniforms);
    PlaceExplicit(
        &uniforms, order, &file, [](const ir::Uniform& u) { return u.used_registers; },
        [](const ir::Uniform& u) { return u.register_count; }, diagnostics);

    std::vector<size_t> rest;
    for (size_t i : order)
        if (uniforms[i].used && uniforms[i].explicit_register < 0) rest.push_back(i);
    std::stable_sort(rest.begin(), rest.end(), [&](size_t a, size_t b) {
        return uniforms[a].used_registers > uniforms[b].used_registers;
    });
    for (size_t i : rest) {
        ir::Uniform& uniform = uniforms[i];
        const uint32_t count = std::max(uniform.used_registers, 1u);
        const uint32_t first = file.FirstFit(count);
        if (first == file.size()) {
            diagnostics->Error(uniform.where,
                               "too many constants: '" + uniform.name + "' needs " +
                                   std::to_string(count) +
                                   " more float registers, and ps_3_0 has 224 (c0..c223)");
            continue;
        }
        file.Take(first, count, static_cast<int32_t>(i));
        uniform.assigned_register = static_cast<int32_t>(first);
    }
}

// A pair takes its sampler's register(sN) when the sampler itself samples
// nothing and no pair before it took that register.
void GivePairsTheirSamplersRegisters(std::vector<ir::Sampler>* samplers) {
    std::vector<std::pair<int32_t, uint32_t>> taken;  // sampler, element
    for (ir::Sampler& pair : *samplers) {
        if (pair.paired_with < 0 || !pair.used) continue;
        const ir::Sampler& sampler = (*samplers)[static_cast<size_t>(pair.paired_with)];
        const std::pair<int32_t, uint32_t> source{pair.paired_with, pair.paired_element};
        if (sampler.explicit_register < 0 || sampler.used ||
            std::find(taken.begin(), taken.end(), source) != taken.end())
            continue;
        pair.explicit_register =
            sampler.explicit_register + static_cast<int32_t>(pair.paired_element);
        taken.push_back(source);
    }
}

void PlaceSamplers(ir::Program* program, Diagnostics* diagnostics) {
    std::vector<ir::Sampler>& samplers = program->samplers;
    for (ir::Sampler& sampler : samplers) sampler.assigned_register = -1;
    GivePairsTheirSamplersRegisters(&samplers);
    RegisterFile file('s', kSamplerRegisters);
    const auto count = [](const ir::Sampler& s) { return std::max(s.count, 1u); };
    const std::vector<size_t> declared = InDeclarationOrder(samplers);
    PlaceExplicit(&samplers, declared, &file, count, count, diagnostics);
    std::vector<size_t> order = declared;
    std::stable_partition(order.begin(), order.end(),
                          [&](size_t i) { return samplers[i].paired_with >= 0; });
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return count(samplers[a]) > count(samplers[b]); });
    for (size_t i : order) {
        ir::Sampler& sampler = samplers[i];
        if (sampler.used && sampler.unbound) {
            diagnostics->Error(sampler.where, "'" + sampler.name +
                                                  "' is static: nothing binds a texture to it, "
                                                  "so it cannot be sampled");
            continue;
        }
        if (!sampler.used || sampler.explicit_register >= 0) continue;
        const uint32_t first = file.FirstFit(count(sampler));
        if (first == file.size()) {
            diagnostics->Error(sampler.where, "too many samplers: '" + sampler.name +
                                                  "' finds no free register; ps_3_0 has 16 "
                                                  "(s0..s15)");
            continue;
        }
        file.Take(first, count(sampler), static_cast<int32_t>(i));
        sampler.assigned_register = static_cast<int32_t>(first);
    }
}

// Only an input that survives the passes is read: a struct shared with the vertex
// shader may carry its POSITION0 unread.
void RefuseVertexPosition(const ir::Program& program, Diagnostics* diagnostics) {
    for (const ir::Input& input : program.inputs)
        if (input.used && input.semantic == ir::Input::Semantic::kVertexPosition)
            diagnostics->Error(input.where,
                               "POSITION0 is the vertex position, which a ps_3_0 pixel shader "
                               "cannot read: the pixel's position is VPOS");
}

}  // namespace

bool PlaceResources(ir::Program* program, Diagnostics* diagnostics) {
    PlaceUniforms(program, diagnostics);
    PlaceSamplers(program, diagnostics);
    RefuseVertexPosition(*program, diagnostics);
    return false;
}

}  // namespace hlsl::optimize

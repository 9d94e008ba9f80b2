/*
 * Sets up a lowering and manages its variables and name bindings. A type's layout splits it into
 * slots: NewVariables makes one ir variable per slot, and StoreWhole writes a value's parts into
 * such variables, using the same layout to find each part's slot and element. Bindings are found
 * by declaration address and keep their place in memory as the table grows.
 */
#include "lower/lowering_context.h"

namespace hlsl::lower {

Lowerer::Lowerer(ir::Program* program, TypeTable* types, Diagnostics* diagnostics)
    : program_(program), types_(types), diagnostics_(diagnostics), b_(program) {
    b_.SetBlock(&main_);
    program_->values.reserve(1024);
    program_->variables.reserve(64);
    main_.reserve(2048);  // untouched pages cost nothing; growing moves every node
}

void Lowerer::Error(SourceLocation where, const std::string& text) {
    diagnostics_->Error(where, text);
}

uint32_t Lowerer::NewVariable(const std::string& name, ir::Type type, uint32_t array_length) {
    ir::Variable variable;
    variable.name = name;
    variable.type = type;
    // A length of 1 is stored as 0, so a one-element array is treated as a plain variable and
    // takes no index.
    variable.array_length = array_length > 1 ? array_length : 0;
    program_->variables.push_back(std::move(variable));
    return static_cast<uint32_t>(program_->variables.size() - 1);
}

bool Lowerer::RefuseWhole(const Type* type, SourceLocation where) {
    Error(where, "a " + TypeName(type) + " is too large to use whole in ps_3_0");
    return false;
}

VariableList Lowerer::NewVariables(const std::string& name, const Type* type) {
    VariableList variables;
    const Layout& layout = LayoutOf(type);
    for (size_t s = 0; s < layout.slots.size(); ++s) {
        const std::string slot_name =
            layout.slots.size() == 1 ? name : name + "_" + std::to_string(s);
        variables.push_back(NewVariable(slot_name, layout.slots[s].type, layout.slots[s].length),
                            &spill_);
    }
    return variables;
}

Binding& BindingTable::Of(const VarDecl* decl) {
    if (Binding* known = Find(decl)) return *known;
    // Growing past half full leaves a free slot to end each probe: the 129th binding doubles 256
    // slots to 512. Only pointers to the bindings are moved.
    if (2 * (bindings_.size() + 1) > slots_.size()) {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        for (const Slot& slot : old) {
            if (!slot.decl) continue;
            size_t at = SlotOf(slot.decl);
            while (slots_[at].decl) at = (at + 1) & (slots_.size() - 1);
            slots_[at] = slot;
        }
    }
    size_t at = SlotOf(decl);
    while (slots_[at].decl) at = (at + 1) & (slots_.size() - 1);
    slots_[at] = {decl, &bindings_.emplace_back()};
    return *slots_[at].binding;
}

Binding& Lowerer::Bind(const VarDecl* decl, const Binding& binding) {
    Binding& slot = bindings_.Of(decl);
    // Binding a declaration again overwrites the earlier binding in place.
    slot = binding;
    return slot;
}

void Lowerer::StoreWhole(const VariableList& variables, const Type* type, const RValue& given) {
    const Layout& layout = LayoutOf(type);
    if (variables.size() != layout.slots.size()) return;
    // The layout's parts are matched to rows, so a matrix held as columns is turned first.
    const RValue value = given.columns ? Rows(given) : given;
    const size_t parts = std::min(value.parts.size(), layout.parts.size());
    for (size_t p = 0; p < parts; ++p) {
        const PartLocation at = layout.locations[p];
        const uint32_t variable = variables[at.slot];
        const ir::ValueId index = program_->variables[variable].array_length
                                      ? b_.Int(static_cast<int32_t>(at.element))
                                      : ir::kNoValue;
        b_.Store(variable, index, value.parts[p], IrBuilder::kIdentity);
    }
}

}  // namespace hlsl::lower

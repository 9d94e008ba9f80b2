// Calls: every user function is inlined (a body lowered before may be copied,
// see call_templates.cpp). An `in` parameter the body never
// writes is the argument's value itself; other parameters are fresh variables,
// copied in before the body and (out, inout) copied back after it, converted to
// the argument's type through any casts written around it.
#include <algorithm>

#include "lower/lowering_context.h"

namespace hlsl::lower {

namespace {

bool IsObjectType(const Type* type) {
    while (type && type->cls == TypeClass::kArray) type = type->element;
    return type && (type->cls == TypeClass::kSampler || type->cls == TypeClass::kTexture);
}

}  // namespace

const FunctionFacts& Lowerer::FactsOf(const FunctionDecl* function) { return facts_.Of(function); }

Lowerer::Target Lowerer::LowerTarget(const Expr* argument) {
    Target out;
    const Expr* object = argument;
    while (object->kind == ExprKind::kCast) {
        out.casts.push_back(object->type, &spill_);
        object = static_cast<const CastExpr*>(object)->operand.get();
    }
    out.object_type = object->type;
    out.place = LowerPlace(object);
    return out;
}

RValue Lowerer::ReadTarget(const Target& argument, const Type* parameter_type) {
    RValue value = Load(argument.place);
    for (size_t i = argument.casts.size(); i-- > 0;) value = Convert(value, argument.casts[i]);
    return Convert(value, parameter_type);
}

void Lowerer::WriteTarget(const Target& argument, RValue value, SourceLocation where) {
    for (const Type* cast : argument.casts) value = Convert(value, cast);
    Store(argument.place, Convert(value, argument.object_type), where);
}

RValue Lowerer::LowerCall(const CallExpr* call) {
    switch (call->target) {
        case CallExpr::Target::kIntrinsic: return LowerIntrinsic(call);
        case CallExpr::Target::kConstructor: return LowerConstructor(call);
        case CallExpr::Target::kFunction: break;
        case CallExpr::Target::kUnresolved:
            Error(call->where, "'" + call->callee + "': unknown function");
            return ZeroValue(call->type);
    }
    const FunctionDecl* function = call->function;
    if (function && !function->body && function->definition) function = function->definition;
    if (!function || !function->body) {
        Error(call->where, "'" + call->callee + "' is declared but never defined");
        return ZeroValue(call->type);
    }
    for (const Frame* frame : frames_) {
        if (frame->function == function) {
            Error(call->where, "'" + function->name +
                                   "' calls itself: recursion is not "
                                   "available in ps_3_0");
            return ZeroValue(call->type);
        }
    }
    const FunctionFacts& facts = FactsOf(function);

    // Arguments first, all of them: binding a parameter must not disturb the
    // evaluation of another argument that calls the same function. They stack up
    // in call_arguments_ (and out targets in call_targets_) above those of the calls
    // being lowered around this one, and leave with this call.
    const size_t first_argument = call_arguments_.size();
    const size_t first_target = call_targets_.size();
    const auto leave = [&] {
        call_arguments_.resize(first_argument);
        call_targets_.resize(first_target);
    };
    const size_t count = function->parameters.size();
    for (size_t i = 0; i < count; ++i) {
        const VarDecl* parameter = function->parameters[i].get();
        // Arguments left out take the parameter's default.
        const Expr* expr =
            i < call->arguments.size() ? call->arguments[i].get() : parameter->initializer.get();
        if (!expr) {
            Error(call->where,
                  "'" + function->name + "' needs an argument for '" + parameter->name + "'");
            leave();
            return ZeroValue(call->type);
        }
        const Type* type = parameter->type;
        CallArgument argument{parameter, {}, CallArgument::kNoTarget};
        argument.binding.type = type;
        const uint32_t modifiers = parameter->type_syntax.modifiers;
        // Objects are passed by what they are; an out one is copied back after the body.
        if (ObjectCount(type) > 0) {
            argument.binding.objects_born = ++object_births_;
            if (!(modifiers & kModOut) || (modifiers & kModIn))
                argument.binding.objects = ResolveObjects(expr);
            else
                argument.binding.objects.assign(ObjectCount(type), ObjectRef{});
        }
        if (IsObjectType(type)) {
            argument.binding.kind = Binding::Kind::kObjects;
        } else if (modifiers & kModOut) {
            Target out = LowerTarget(expr);
            argument.binding.kind = Binding::Kind::kVariables;
            argument.binding.variables = NewVariables(parameter->name, type);
            if (modifiers & kModIn)
                StoreWhole(argument.binding.variables, type, ReadTarget(out, type));
            argument.target = static_cast<uint32_t>(call_targets_.size());
            call_targets_.push_back(out);
        } else {
            RValue value = Convert(LowerExpr(expr), type);
            if (facts.Writes(parameter) || LayoutOf(type).has_arrays) {
                argument.binding.kind = Binding::Kind::kVariables;
                argument.binding.variables = NewVariables(parameter->name, type);
                StoreWhole(argument.binding.variables, type, value);
            } else {
                argument.binding.kind = Binding::Kind::kValue;
                argument.binding.value = value;
            }
        }
        call_arguments_.push_back(argument);
    }
    for (size_t i = first_argument; i < call_arguments_.size(); ++i)
        Bind(call_arguments_[i].parameter, call_arguments_[i].binding);

    // A refused call reads as zero.
    const auto refuse = [&](bool report, const std::string& text) {
        --nesting_;
        if (report) Error(call->where, text);
        leave();
        return ZeroValue(call->type);
    };
    if (++nesting_ > kMaxNesting) return refuse(true, "calls nested too deeply");
    if (b_.program()->values.size() > kMaxInlinedValues) {
        const bool first = !inlined_too_much_;
        inlined_too_much_ = true;
        return refuse(first, "the shader grows past " + std::to_string(kMaxInlinedValues) +
                                 " values once its calls are inlined; call fewer functions "
                                 "or make them smaller");
    }
    Frame frame;
    frame.function = function;
    frame.facts = &facts;
    frame.return_type =
        function->return_type.resolved ? function->return_type.resolved : call->type;
    frame.body_block = b_.block();
    frame.start_index = b_.block()->size();
    frame.base_loop_depth = loop_depth_;
    frame.value_result = facts.returns == 1 && facts.ends_with_return;
    frame.result_objects.assign(ObjectCount(frame.return_type), ObjectRef{});
    frame.result_born = ++object_births_;
    frames_.push_back(&frame);
    // The caller's loops and switches are not the callee's to leave.
    const size_t outer_break_base = break_base_;
    break_base_ = break_targets_.size();
    const bool outer_case_list = in_case_list_;

    if (const CallTemplate* known = FindCallTemplate(function, frame, first_argument)) {
        CopyCallTemplate(*known, first_argument, &frame);
    } else {
        const CallTemplateMark mark = MarkCallTemplate();
        if (function->body->kind == StmtKind::kBlock)
            LowerStatements(static_cast<const BlockStmt*>(function->body.get())->statements, 0,
                            true, false);
        else
            LowerStatement(function->body.get(), true);

        pending_.erase(
            std::remove_if(pending_.begin(), pending_.end(),
                           [&](const PendingExit& e) { return e.flag == frame.returned_flag; }),
            pending_.end());
        RecordCallTemplate(function, frame, first_argument, mark);
    }
    break_targets_.resize(break_base_);
    break_base_ = outer_break_base;
    in_case_list_ = outer_case_list;
    frames_.pop_back();
    --nesting_;

    b_.SetWhere(call->where);
    // Nested calls have left the stacks as they found them.
    for (size_t i = first_argument; i < call_arguments_.size(); ++i) {
        const CallArgument& argument = call_arguments_[i];
        const bool out = (argument.parameter->type_syntax.modifiers & kModOut) != 0;
        const Binding* binding = FindBinding(argument.parameter);
        if (!binding || !out) continue;
        if (!binding->objects.empty() && i - first_argument < call->arguments.size())
            WriteObjects(call->arguments[i - first_argument].get(), binding->objects, call->where);
        if (argument.target == CallArgument::kNoTarget) continue;
        WriteTarget(call_targets_[argument.target],
                    Load(PlaceOfBinding(*binding, argument.parameter->type)), call->where);
    }
    call_objects_ = frame.result_objects;
    leave();
    if (!call->type || call->type->cls == TypeClass::kVoid) return RValue{call->type, {}, false};
    if (!frame.result_variables.empty()) {
        Binding result;
        result.kind = Binding::Kind::kVariables;
        result.type = call->type;
        result.variables = frame.result_variables;
        return Load(PlaceOfBinding(result, call->type));
    }
    if (frame.result.type) return frame.result;
    return ZeroValue(call->type);
}

}  // namespace hlsl::lower

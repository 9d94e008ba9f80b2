// The declarations around the body: what the device binds by name (inputs,
// samplers, the constant block, outputs) and the locals, all zero at start.
#include "emit/glsl_emitter.h"

#include <algorithm>
#include <string>
#include <vector>

#include "emit/glsl_function.h"
#include "emit/glsl_helpers.h"
#include "emit/glsl_text.h"

namespace hlsl {

namespace {

using ir::Scalar;
using ir::Type;

// With eight texture coordinates and two colours, locations run from 0 to 9, which sizes the
// tables in Inputs.
constexpr uint32_t kTexcoordLocations = 8;
constexpr uint32_t kColorLocationBase = 8;
constexpr uint32_t kColorLocations = 2;
// Arrays longer than this start zero through a loop rather than a constructor.
constexpr uint32_t kLongestArrayConstructor = 8;

// What the body touches: only that is declared.
struct Referenced {
    // One flag per index into the program's own tables. They must be sized before Scan runs,
    // because Scan ignores an index past their end.
    std::vector<bool> variables, inputs, samplers;
    bool discards = false;
};

// Walks the body recursively, through both arms of an if and both blocks of a loop. A variable
// counts as touched when it is stored to as well as when it is loaded, so one that is only written
// still gets the declaration its assignments need.
void Scan(const ir::Block& block, Referenced* referenced) {
    for (const ir::Node& node : block) {
        switch (node.kind) {
            case ir::Node::Kind::kInstruction: {
                const ir::Instruction& instruction = node.instruction;
                const auto mark = [](std::vector<bool>* seen, uint32_t index) {
                    if (index < seen->size()) (*seen)[index] = true;
                };
                if (instruction.op == ir::Op::kLoad)
                    mark(&referenced->variables, instruction.variable);
                if (instruction.op == ir::Op::kLoadInput)
                    mark(&referenced->inputs, instruction.input);
                if (instruction.op == ir::Op::kSample)
                    mark(&referenced->samplers, instruction.sampler);
                break;
            }
            case ir::Node::Kind::kStore:
                if (node.store.variable < referenced->variables.size())
                    referenced->variables[node.store.variable] = true;
                break;
            case ir::Node::Kind::kIf:
                Scan(node.if_node->then_block, referenced);
                Scan(node.if_node->else_block, referenced);
                break;
            case ir::Node::Kind::kLoop:
                Scan(node.loop->body, referenced);
                Scan(node.loop->continuing, referenced);
                break;
            case ir::Node::Kind::kDiscard: referenced->discards = true; break;
            default: break;
        }
    }
}

void Zero(Type type, emit::Out& o) {
    if (type.width == 1) {
        o << emit::ZeroLiteral(type.scalar);
        return;
    }
    o << emit::TypeName(type) << '(' << emit::ZeroLiteral(type.scalar) << ')';
}

// Where the device feeds an input; kNoLocation for the ones GLSL computes.
constexpr uint32_t kNoLocation = ~0u;
// TEXCOORD3 gives 3 and COLOR1 gives 8 + 1 = 9. TEXCOORD8 and COLOR2 are out of range, get no
// location and end up reading as zero in Inputs.
uint32_t InputLocation(const ir::Input& input) {
    if (input.semantic == ir::Input::Semantic::kTexcoord && input.index < kTexcoordLocations)
        return input.index;
    if (input.semantic == ir::Input::Semantic::kColor && input.index < kColorLocations)
        return kColorLocationBase + input.index;
    return kNoLocation;
}

// `value` of `width` components as the vec4 a colour register receives.
std::string AsVec4(const std::string& value, int width) {
    // (x, y) becomes (x, y, y, y) and (x, y, z) becomes (x, y, z, z). The last return serves width
    // 1, where the constructor repeats the value, and width 4, where it changes nothing.
    if (width == 2) return "vec4(" + value + ", " + value + ".y, " + value + ".y)";
    if (width == 3) return "vec4(" + value + ", " + value + ".z)";
    return "vec4(" + value + ")";
}

// gl_FragCoord as vPos: pixel centres on whole numbers; a wider VPOS reads 0 past x, y.
std::string PositionExpression(int width) {
    switch (width) {
        case 3: return "vec3(gl_FragCoord.xy - vec2(0.5), 0.0)";
        case 4: return "vec4(gl_FragCoord.xy - vec2(0.5), 0.0, 0.0)";
        default: return "(gl_FragCoord.xy - vec2(0.5))";
    }
}

class Declarations {
public:
    // The program is held by reference and the shader by pointer, so both must outlive this
    // object. The flags are sized from the program's tables before the scan sets them.
    Declarations(const ir::Program& program, EmittedShader* shader)
        : program_(program), shader_(shader) {
        referenced_.variables.assign(program.variables.size(), false);
        referenced_.inputs.assign(program.inputs.size(), false);
        referenced_.samplers.assign(program.samplers.size(), false);
        Scan(program.body, &referenced_);
    }

    void Write(emit::Names* names) {
        ConstantBlock(names);
        Samplers(names);
        Inputs(names);
        Outputs(names);
    }

    std::string_view Globals() const { return globals_.Text(); }
    // Statements at the top of main: outputs and locals start as zero.
    std::string_view Prologue() const { return prologue_.Text(); }
    bool discards() const { return referenced_.discards; }

private:
    void ConstantBlock(emit::Names* names) {
        std::vector<const ir::Uniform*> placed;
        for (const ir::Uniform& uniform : program_.uniforms)
            if (uniform.used && uniform.assigned_register >= 0) placed.push_back(&uniform);
        std::stable_sort(placed.begin(), placed.end(),
                         [](const ir::Uniform* a, const ir::Uniform* b) {
                             return a->declaration_order < b->declaration_order;
                         });
        uint32_t registers = 0;
        for (const ir::Uniform* uniform : placed) {
            const uint32_t first = static_cast<uint32_t>(uniform->assigned_register);
            const uint32_t count = std::max(uniform->used_registers, 1u);
            shader_->constants.push_back({uniform->name, first, count});
            registers = std::max(registers, first + count);
        }
        names->constant_registers = registers;
        shader_->constant_registers = registers;
        if (registers > 0)
            globals_ << "layout(std140) uniform fx_globals { vec4 fx_c[" << registers << "]; };\n";
    }

    void Samplers(emit::Names* names) {
        names->samplers.assign(program_.samplers.size(), {});
        for (size_t i = 0; i < program_.samplers.size(); ++i) {
            const ir::Sampler& sampler = program_.samplers[i];
            if (!referenced_.samplers[i] || sampler.assigned_register < 0) continue;
            const uint32_t first = static_cast<uint32_t>(sampler.assigned_register);
            const uint32_t count = std::max(sampler.count, 1u);
            std::vector<std::string>& elements = names->samplers[i];
            if (sampler.element_dims.size() == count) {
                // Elements of several dimensions: GLSL arrays have one, so each is declared alone.
                for (uint32_t k = 0; k < count; ++k) {
                    elements.push_back(Declare(first + k, 1, sampler.element_dims[k]));
                }
                continue;
            }
            const std::string name = Declare(first, count, sampler.dim);
            for (uint32_t k = 0; k < count; ++k)
                elements.push_back(count > 1 ? name + "[" + std::to_string(k) + "]" : name);
        }
    }

    // `uniform samplerXX fx_sampler_N[count];` for registers sN.. and its name.
    std::string Declare(uint32_t first, uint32_t count, ir::SamplerDim dim) {
        static const char* const kTypes[] = {"sampler1D", "sampler2D", "sampler3D", "samplerCube"};
        const std::string name = "fx_sampler_" + std::to_string(first);
        globals_ << "uniform " << kTypes[static_cast<int>(dim) & 3] << ' ' << name;
        if (count > 1) globals_ << '[' << count << ']';
        globals_ << ";\n";
        EmittedSampler emitted;
        emitted.first = first;
        emitted.count = count;
        emitted.dim = static_cast<EmittedSampler::Dim>(dim);
        shader_->samplers.push_back(emitted);
        return name;
    }

    void Inputs(emit::Names* names) {
        names->inputs.assign(program_.inputs.size(), std::string());
        // One declaration per location, as wide as its widest reader.
        std::vector<int> widest(kColorLocationBase + kColorLocations, 0);
        std::vector<Scalar> scalar(widest.size(), Scalar::kFloat);
        for (size_t i = 0; i < program_.inputs.size(); ++i) {
            const ir::Input& input = program_.inputs[i];
            const uint32_t location = InputLocation(input);
            if (!referenced_.inputs[i] || location == kNoLocation) continue;
            if (widest[location] == 0) scalar[location] = input.type.scalar;
            widest[location] = std::max<int>(widest[location], input.type.width);
        }
        for (uint32_t location = 0; location < widest.size(); ++location) {
            if (widest[location] == 0) continue;
            const bool flat = scalar[location] != Scalar::kFloat;
            if (flat) globals_ << "flat ";
            globals_ << "in " << emit::TypeName(scalar[location], widest[location]) << " fx_in_"
                     << location << ";\n";
            EmittedInput emitted;
            emitted.location = location;
            emitted.base = scalar[location] == Scalar::kInt    ? EmittedInput::Base::kInt
                           : scalar[location] == Scalar::kUint ? EmittedInput::Base::kUint
                                                               : EmittedInput::Base::kFloat;
            emitted.components = static_cast<uint32_t>(widest[location]);
            shader_->inputs.push_back(emitted);
        }
        static const uint8_t kIdentity[4] = {0, 1, 2, 3};
        for (size_t i = 0; i < program_.inputs.size(); ++i) {
            const ir::Input& input = program_.inputs[i];
            const int width = std::clamp<int>(input.type.width, 1, 4);
            if (referenced_.inputs[i] && input.semantic == ir::Input::Semantic::kPosition)
                shader_->reads_position = true;
            if (input.semantic == ir::Input::Semantic::kPosition) {
                names->inputs[i] = PositionExpression(width);
            } else if (input.semantic == ir::Input::Semantic::kFace) {
                names->inputs[i] = "(gl_FrontFacing ? 1.0 : -1.0)";
            } else if (const uint32_t location = InputLocation(input); location != kNoLocation) {
                names->inputs[i] = "fx_in_" + std::to_string(location);
                if (widest[location] > width)
                    names->inputs[i] += emit::SwizzleSuffix(kIdentity, width);
            } else {
                emit::Out zero(32);
                Zero(input.type, zero);
                names->inputs[i] = zero.Text();
            }
        }
    }

    void Outputs(emit::Names* names) {
        names->variables.assign(program_.variables.size(), std::string());
        for (size_t i = 0; i < program_.variables.size(); ++i) {
            const ir::Variable& variable = program_.variables[i];
            const bool output = variable.role == ir::Variable::Role::kOutput;
            if (!output && !referenced_.variables[i]) continue;
            std::string local(output ? "o" : "v");
            local += std::to_string(i);
            local += '_';
            local += emit::SafeName(variable.name);
            if (output) {
                Output(variable, local, names, &names->variables[i]);
            } else {
                Local(variable, local);
                names->variables[i] = std::move(local);
            }
        }
    }

    void Output(const ir::Variable& variable, const std::string& local, emit::Names* names,
                std::string* name) {
        if (variable.output == ir::Variable::Output::kDepth) {
            shader_->writes_depth = true;
            *name = "gl_FragDepth";
            // Unwritten on some path, the depth stays the rasterised one.
            prologue_ << "    gl_FragDepth = gl_FragCoord.z;\n";
            if (variable.type.width != 1 || variable.type.scalar != Scalar::kFloat) {
                *name = local;
                Local(variable, local);
                names->exit_copies.push_back("gl_FragDepth = float(" + local +
                                             (variable.type.width > 1 ? ".x" : "") + ");");
            }
            return;
        }
        const std::string color = "fx_color_" + std::to_string(variable.output_index);
        if (variable.output_index < 32) shader_->color_outputs |= 1u << variable.output_index;
        globals_ << "layout(location = " << variable.output_index << ") out vec4 " << color
                 << ";\n";
        if (variable.type == Type{Scalar::kFloat, 4} && variable.array_length == 0) {
            *name = color;
            prologue_ << "    " << color << " = vec4(0.0);\n";
            return;
        }
        // Narrower outputs repeat their last component, as a register write does.
        *name = local;
        Local(variable, local);
        names->exit_copies.push_back(color + " = " + AsVec4(local, variable.type.width) + ";");
    }

    void Local(const ir::Variable& variable, std::string_view name) {
        const std::string_view type = emit::TypeName(variable.type);
        const uint32_t length = variable.array_length;
        prologue_ << "    " << type << ' ' << name;
        if (length == 0) {
            prologue_ << " = ";
            Zero(variable.type, prologue_);
            prologue_ << ";\n";
            return;
        }
        if (length > kLongestArrayConstructor) {
            prologue_ << '[' << length << "];\n";
            prologue_ << "    for (int i = 0; i < " << length << "; ++i) " << name << "[i] = ";
            Zero(variable.type, prologue_);
            prologue_ << ";\n";
            return;
        }
        prologue_ << '[' << length << "] = " << type << '[' << length << "](";
        for (uint32_t e = 0; e < length; ++e) {
            if (e) prologue_ << ", ";
            Zero(variable.type, prologue_);
        }
        prologue_ << ");\n";
    }

    const ir::Program& program_;
    EmittedShader* shader_;
    Referenced referenced_;
    emit::Out globals_{1024};
    emit::Out prologue_{4096};
};

}  // namespace

EmittedShader EmitGlsl(const ir::Program& program) {
    EmittedShader shader;
    emit::Names names;
    Declarations declarations(program, &shader);
    declarations.Write(&names);

    emit::HelperSet helpers;
    emit::FunctionWriter body(program, names, &helpers);
    body.WriteBlock(program.body, 1);
    const std::string_view statements = body.Text();
    const std::string helper_definitions = helpers.Definitions();

    std::string& glsl = shader.glsl;
    glsl.reserve(declarations.Globals().size() + helper_definitions.size() +
                 declarations.Prologue().size() + statements.size() + 1024);
    glsl += "#version 330\n";
    glsl += declarations.Globals();
    // Never set: GL gives every uniform 0 at link.
    if (body.ReadsOpaqueZero()) glsl += "uniform int fx_zero;\n";
    glsl += "int fx_budget;\n";
    glsl += helper_definitions;
    glsl += "void main() {\n";
    glsl += "    fx_budget = ";
    glsl += std::to_string(kLoopBudget);
    glsl += ";\n";
    glsl += declarations.Prologue();
    glsl += statements;
    for (const std::string& copy : names.exit_copies) {
        glsl += "    ";
        glsl += copy;
        glsl += '\n';
    }
    glsl += "}\n";

    shader.may_discard = declarations.discards();
    return shader;
}

}  // namespace hlsl

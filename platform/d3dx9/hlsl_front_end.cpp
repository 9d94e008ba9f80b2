/*
 * Turns pixel shader HLSL into SPIR-V through glslang and lists the globals and samplers the
 * shader declares. RunHlslFrontEnd drives it in a fixed order: screen the text, rewrite its
 * dialect, parse and link, read the declarations, edit the syntax tree, then generate and prune
 * the SPIR-V. While parsing, glslang calls back into SourceSet for headers; that object keeps the
 * original texts, which later steps use to place messages and to reread declarations. A step that
 * finds an error returns at once, with ok still false and the reason in diagnostics.
 */
#include "d3dx9/hlsl_front_end.h"

// NOTE: Debian's glslang is built with HLSL, but its headers hide the HLSL
// setters unless the includer defines this too.
#ifndef ENABLE_HLSL
#define ENABLE_HLSL 1
#endif

#include <glslang/MachineIndependent/localintermediate.h>
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>

#include <algorithm>
#include <memory>

#include "d3dx9/dx9_dialect.h"
#include "d3dx9/dx9_prelude.h"
#include "d3dx9/loop_budget.h"
#include "d3dx9/matrix_swizzle_reads.h"
#include "d3dx9/register_class.h"
#include "d3dx9/source_file.h"
#include "d3dx9/source_scan.h"
#include "d3dx9/spirv_cleanup.h"

namespace stand_in {

namespace {

// Globals declared outside a cbuffer reach the tree as members of a uniform block with this name;
// CollectDeclarations turns down a uniform block named otherwise.
constexpr const char* kGlobalBlockName = "$Global";
constexpr size_t kMaxIncludeDepth = 32;
// glslang parses and walks its tree by recursion, several stack frames per
// bracket, operator or chained statement. These bounds stay far below what
// overflows its stack and far above what a shader needs.
constexpr int kMaxNestingDepth = 256;
// Counted between the separators ';', ',', '{' and '}'. A chain such as a+a+a needs no brackets,
// so the nesting bound alone would let a very long one through.
constexpr size_t kMaxRunTokens = 16384;
constexpr size_t kMaxWordLength = 1024;  // glslang's own limit for a name

// RunHlslFrontEnd calls this before it builds a TShader, which needs the process-wide setup. The
// function-local static runs InitializeProcess on the first call and skips it afterwards; C++
// makes threads that arrive together wait for that first run.
void InitializeGlslangOnce() {
    // glslang keeps process-wide symbol tables; they live until exit.
    static const bool initialized = glslang::InitializeProcess();
    (void)initialized;
}

// Constructs glslang accepts but then crashes on or silently miscompiles, and
// input deep or long enough to overflow its stack.
std::optional<Diagnostic> FindUnsupportedConstruct(const std::string& path,
                                                   const std::string& source) {
    const std::vector<SourceToken> tokens = ScanTokens(source);
    if (const auto noise = FindCall(tokens, "noise")) {
        // NOTE: glslang's HLSL front end crashes on noise(); reject it first.
        return ErrorAt({path, noise->line, noise->column},
                       "noise is not available in pixel shaders");
    }
    if (const auto deep = FindNestingDeeperThan(tokens, kMaxNestingDepth)) {
        return ErrorAt({path, deep->line, deep->column},
                       "brackets nested more than " + std::to_string(kMaxNestingDepth) +
                           " deep; split the expression or the block");
    }
    if (const auto run = FindRunLongerThan(tokens, kMaxRunTokens)) {
        return ErrorAt({path, run->line, run->column},
                       "statement too long (more than " + std::to_string(kMaxRunTokens) +
                           " tokens without ';', ',', '{' or '}'); split it");
    }
    if (const auto word = FindWordLongerThan(tokens, kMaxWordLength)) {
        return ErrorAt({path, word->line, word->column},
                       "name or number longer than " + std::to_string(kMaxWordLength) +
                           " characters");
    }
    return std::nullopt;
}

// Every file glslang sees, by the name it reports it under.
class SourceSet : public glslang::TShader::Includer {
public:
    // The main file enters texts_ but not included_, so Find can look it up while IncludedFiles
    // leaves it out, even if a header includes the same path.
    SourceSet(const std::string& path, const std::string& text) { texts_[path] = text; }

    const std::string* Find(const std::string& path) const {
        const auto found = texts_.find(path);
        return found == texts_.end() ? nullptr : &found->second;
    }

    // Problems found while including; they explain the front end's failure better
    // than its own messages do.
    const std::vector<Diagnostic>& problems() const { return problems_; }

    std::vector<SourceInput> IncludedFiles() const {
        std::vector<SourceInput> files;
        for (const std::string& path : included_) files.push_back({path, texts_.at(path)});
        return files;
    }

    IncludeResult* includeLocal(const char* header_name, const char* includer_name,
                                size_t depth) override {
        const std::string path = ResolveIncludePath(includer_name, header_name);
        if (depth > kMaxIncludeDepth) return Refuse("#include nested too deeply");
        SourceFile file = ReadSourceFile(path);
        if (!file.ok) {
            // glslang reports an unopenable file at the #include line, where it belongs.
            const std::string open_failure = "cannot open file: ";
            if (file.problem.text.rfind(open_failure, 0) == 0) {
                return Refuse("cannot open include file '" + path +
                              "': " + file.problem.text.substr(open_failure.size()));
            }
            // Any other read problem carries a position of its own, so it goes into problems_,
            // which RunHlslFrontEnd reports in place of glslang's log.
            return Record(file.problem);
        }
        // The check at the start of RunHlslFrontEnd sees the main text alone, so a header gets the
        // same screening here, before glslang is handed its text.
        if (auto unsupported = FindUnsupportedConstruct(path, file.text)) {
            return Record(*unsupported);
        }
        // Tested before texts_[path] below creates the entry; after that the path would look known
        // and would not get into included_.
        const bool first_time = texts_.find(path) == texts_.end();
        const std::string& stored = texts_[path] = std::move(file.text);
        if (first_time) included_.push_back(path);
        // IncludeResult keeps a bare pointer and length, not a copy, so the text has to stay in
        // texts_ while glslang reads it. A std::map leaves its entries in place when headers
        // nested in this one are added. The null user data tells releaseInclude that there is no
        // message string to free.
        return new IncludeResult(path, stored.data(), stored.size(), nullptr);
    }

    IncludeResult* includeSystem(const char* header_name, const char* includer_name,
                                 size_t depth) override {
        return includeLocal(header_name, includer_name, depth);
    }

    void releaseInclude(IncludeResult* result) override {
        // Refuse leaves its message string in userData and a successful include leaves null. The
        // cast back to std::string is needed for its destructor to run.
        if (result) delete static_cast<std::string*>(result->userData);
        delete result;
    }

private:
    // glslang asks again through includeSystem after a refusal: keep one copy.
    IncludeResult* Record(const Diagnostic& problem) {
        const bool known = std::any_of(problems_.begin(), problems_.end(), [&](const Diagnostic& d) {
            return d.where.file == problem.where.file && d.text == problem.text;
        });
        if (!known) problems_.push_back(problem);
        return Refuse(problem.text);
    }

    // glslang prints a failed include's data as the reason.
    IncludeResult* Refuse(const std::string& reason) {
        // An empty header name is how glslang's Includer interface marks a failed include. The
        // string lives on the heap because glslang reads the message after this returns;
        // releaseInclude deletes it.
        auto* text = new std::string(reason);
        return new IncludeResult("", text->data(), text->size(), text);
    }

    std::map<std::string, std::string> texts_;
    std::vector<std::string> included_;
    std::vector<Diagnostic> problems_;
};

// "'#include' : REASON for header name: NAME" → "REASON".
void TidyIncludeRefusal(std::string* text) {
    // For example "'#include' : cannot open include file 'a.fxh': X for header name: a.fxh" loses
    // its first 13 characters and everything from " for header name: " on, which leaves "cannot
    // open include file 'a.fxh': X". Text that lacks either part is left alone.
    const std::string prefix = "'#include' : ";
    const size_t suffix = text->rfind(" for header name: ");
    if (text->rfind(prefix, 0) != 0 || suffix == std::string::npos) return;
    *text = text->substr(prefix.size(), suffix - prefix.size());
}

SourceLocation LocationOf(const glslang::TSourceLoc& loc, const std::string& main_path) {
    SourceLocation where;
    where.file = loc.getFilename() ? loc.getFilename() : main_path;
    where.line = loc.line > 0 ? loc.line : 1;
    where.column = loc.column > 0 ? loc.column : 1;
    return where;
}

// int and uint matrices become float matrices (see int_matrices.h): their
// registers arrive as floats and the shader truncates them.
bool IsInteger(const glslang::TType& type) {
    // A bool matrix does not leave here: it goes on to the switch and counts as integer, while an
    // int3x3 gives false and a plain int3 gives true.
    if (type.isMatrix() && type.getBasicType() != glslang::EbtBool) return false;
    switch (type.getBasicType()) {
        case glslang::EbtInt: case glslang::EbtUint: case glslang::EbtBool:
            return true;
        default:
            return false;
    }
}

void CollectDeclarations(const glslang::TIntermediate& ast, const std::string& main_path,
                         const SourceSet& sources, FrontEndOutput* out) {
    glslang::TIntermAggregate* root = ast.getTreeRoot() ? ast.getTreeRoot()->getAsAggregate()
                                                        : nullptr;
    if (!root || root->getSequence().empty()) return;
    // glslang appends the list of global symbols as the last child of the root, whether or not the
    // entry point uses them. A tree without that list yields no declarations and no message.
    glslang::TIntermAggregate* linker_objects = root->getSequence().back()->getAsAggregate();
    if (!linker_objects || linker_objects->getOp() != glslang::EOpLinkerObjects) return;

    for (TIntermNode* node : linker_objects->getSequence()) {
        const glslang::TIntermSymbol* symbol = node->getAsSymbolNode();
        if (!symbol) continue;
        const glslang::TType& type = symbol->getType();
        if (type.getBasicType() == glslang::EbtSampler) {
            const glslang::TQualifier& q = type.getQualifier();
            SamplerDeclaration sampler{symbol->getName().c_str(), std::nullopt,
                                       LocationOf(symbol->getLoc(), main_path)};
            if (q.hasBinding()) sampler.explicit_register = q.layoutBinding;
            out->samplers.push_back(std::move(sampler));
        } else if (type.getBasicType() == glslang::EbtBlock &&
                   type.getQualifier().storage == glslang::EvqUniform) {
            if (type.getTypeName() != kGlobalBlockName) {
                out->diagnostics.push_back(
                    ErrorAt(LocationOf(symbol->getLoc(), main_path),
                            "cbuffer blocks are not supported yet; declare the constants as "
                            "globals"));
                continue;
            }
            for (const glslang::TTypeLoc& member : *type.getStruct()) {
                GlobalDeclaration global;
                global.name = member.type->getFieldName().c_str();
                global.is_integer = IsInteger(*member.type);
                global.is_bool = member.type->getBasicType() == glslang::EbtBool;
                global.where = LocationOf(member.loc, main_path);
                const glslang::TQualifier& q = member.type->getQualifier();
                // The offset counts bytes and a c register holds 16 of them, four floats of 4:
                // register(c3) arrives as 48 and gives 3.
                if (q.hasOffset()) global.explicit_register = q.layoutOffset / 16;
                // The initializer and the register letter are read from the original text at the
                // member's line and column. If the reported file is not in sources, both flags
                // stay false.
                if (const std::string* text = sources.Find(global.where.file)) {
                    const std::vector<SourceToken> tokens = ScanTokens(*text);
                    global.has_initializer = DeclarationHasInitializer(
                        tokens, global.where.line, global.where.column);
                    const char register_class =
                        DeclaredRegisterClass(tokens, global.where.line, global.where.column);
                    global.in_integer_register = register_class == 'i' || register_class == 'b';
                }
                out->globals.push_back(std::move(global));
            }
        }
    }
}

}  // namespace

FrontEndOutput RunHlslFrontEnd(const std::string& path, const std::string& source,
                               const std::string& entry) {
    FrontEndOutput out;
    if (auto unsupported = FindUnsupportedConstruct(path, source)) {
        out.diagnostics.push_back(*unsupported);
        return out;
    }
    InitializeGlslangOnce();

    SourceSet sources(path, source);
    // glslang reads the file in the form it parses; messages look up the original.
    DialectOutput dialect = RewriteDx9Dialect(path, source);
    out.diagnostics = std::move(dialect.diagnostics);
    if (HasError(out.diagnostics)) return out;
    const std::string parsed_text = Dx9PreludeFor(source) + dialect.text;
    // The shader stores these pointers without copying what they point to, so parsed_text, text,
    // length and name have to outlive the parse.
    const char* text = parsed_text.c_str();
    const int length = static_cast<int>(parsed_text.size());
    const char* name = path.c_str();

    glslang::TShader shader(EShLangFragment);
    shader.setStringsWithLengthsAndNames(&text, &length, &name, 1);
    shader.setEntryPoint(entry.c_str());
    shader.setEnvInput(glslang::EShSourceHlsl, EShLangFragment, glslang::EShClientOpenGL, 100);
    shader.setEnvClient(glslang::EShClientOpenGL, glslang::EShTargetOpenGL_450);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    shader.setEnvTargetHlslFunctionality1();  // keeps the semantics of varyings
    shader.setHlslIoMapping(true);
    // NOTE: without EShMsgHlslDX9Compatible sampler2D/tex2D compile to nonsense.
    const auto messages = static_cast<EShMessages>(EShMsgSpvRules | EShMsgReadHlsl |
                                                   EShMsgHlslDX9Compatible |
                                                   EShMsgHlslLegalization);
    const auto sources_by_name = [&sources](const std::string& file) {
        return sources.Find(file);
    };

    const bool parsed = shader.parse(GetDefaultResources(), 100, ENoProfile, false, false,
                                     messages, sources);
    // Declared after shader so that it is destroyed first: the program refers to the shader it was
    // given.
    glslang::TProgram program;
    program.addShader(&shader);
    const bool linked = parsed && program.link(messages);

    // These take the place of everything gathered so far, the dialect's own messages included, and
    // glslang's log is not read.
    if (!sources.problems().empty()) {
        out.diagnostics = sources.problems();
        return out;
    }
    const std::string log = std::string(shader.getInfoLog()) + program.getInfoLog();
    for (Diagnostic& d : ParseFrontEndLog(log, path, sources_by_name)) {
        if (d.text.find("Entry point not found") != std::string::npos) {
            d = ErrorAt({path, 1, 1}, "entry point '" + entry + "' not found");
        }
        TidyIncludeRefusal(&d.text);
        out.diagnostics.push_back(std::move(d));
    }
    // Keeps the rule that a failed run carries an error: parsing or linking can fail with a log
    // that holds none.
    if (!linked && !HasError(out.diagnostics))
        out.diagnostics.push_back(ErrorAt({path, 1, 1}, "the shader does not compile, and the "
                                                        "compiler gave no reason"));
    // An error in the log ends the run even if linking succeeded; warnings alone travel on with
    // the output.
    if (!linked || HasError(out.diagnostics)) return out;

    glslang::TIntermediate* ast = program.getIntermediate(EShLangFragment);
    // Runs ahead of the two tree edits below, so it reads the declarations as glslang built them.
    // Its cbuffer errors end the run before any code is generated.
    CollectDeclarations(*ast, path, sources, &out);
    if (HasError(out.diagnostics)) return out;
    if (const auto swizzle = RewriteMatrixSwizzleReads(ast)) {
        out.diagnostics.push_back(ErrorAt(
            LocationOf(swizzle->where, path),
            swizzle->as_out_argument
                ? "a matrix swizzle of several components cannot be an out argument; pass a "
                  "vector and assign it to the swizzle after the call"
                : "a matrix swizzle of several components needs a variable: assign the matrix "
                  "to one first"));
        return out;
    }
    if (!AddLoopIterationBudget(ast)) {
        out.diagnostics.push_back(ErrorAt({path, 1, 1}, "code generation failed: the entry "
                                                        "point's body was not found"));
        return out;
    }

    glslang::SpvOptions options;
    // With glslang's optimizer and validator both off, the SPIR-V comes out as built, and
    // RemoveDeadCode below does the pruning.
    options.disableOptimizer = true;
    options.validate = false;
    spv::SpvBuildLogger logger;
    glslang::GlslangToSpv(*ast, out.spirv, &logger, &options);
    std::string build_log = logger.getAllMessages();
    // Dead code must not count as a constant's use.
    if (out.spirv.empty() || !RemoveDeadCode(&out.spirv, &build_log)) {
        out.diagnostics.push_back(ErrorAt({path, 1, 1}, "code generation failed: " + build_log));
        out.spirv.clear();
        return out;
    }
    // Earlier returns leave included_files empty and ok false, though by then globals, samplers
    // and diagnostics may already hold entries.
    out.included_files = sources.IncludedFiles();
    out.ok = true;
    return out;
}

}  // namespace stand_in

/*
 * Takes a SPIR-V pixel shader through SPIRV-Cross to GLSL 330 and records its inputs, the size of
 * its globals block and its sampler registers. The parsed module goes to a compiler object, and
 * reflection both fills the result and renames variables inside that compiler. The renames have to
 * precede compilation, which writes the current names into the source. Texture and sampler pairs
 * must be built before reflection asks for them. A failing step leaves a message and ends the
 * translation.
 */
#include "d3dx9/shader_translation.h"

#include <spirv_cross/spirv_cross_c.h>

#include <memory>
#include <string_view>

#include "shader_blob.h"

namespace stand_in {

namespace {


// Destroying the context also frees the IR, compiler, resource lists and strings obtained from it,
// so they need no cleanup of their own.
struct ContextDeleter {
    void operator()(spvc_context context) const { spvc_context_destroy(context); }
};
using Context = std::unique_ptr<spvc_context_s, ContextDeleter>;

// Overwrites the earlier text, so the string holds the last message the library sent.
void CollectError(void* userdata, const char* message) {
    static_cast<std::string*>(userdata)->assign(message);
}

// Reports the library's own message when it has one.
bool Fail(std::string* error, const std::string& library_message, const char* what) {
    *error = library_message.empty() ? what : std::string(what) + ": " + library_message;
    return false;
}

bool ResourceList(spvc_resources resources, spvc_resource_type type,
                  const spvc_reflected_resource** list, size_t* count) {
    return spvc_resources_get_resource_list_for_type(resources, type, list, count) == SPVC_SUCCESS;
}

// Fills one input record from reflection. The messages are built in temporaries, which is enough
// because Fail copies the text into error before returning.
bool ReadInput(spvc_compiler compiler, const spvc_reflected_resource& resource, VaryingInput* input,
               std::string* error) {
    const std::string name = resource.name ? resource.name : "";
    // Asked first because the getter returns 0 for a missing location, which would look like
    // location 0.
    if (!spvc_compiler_has_decoration(compiler, resource.id, SpvDecorationLocation))
        return Fail(error, "", ("input '" + name + "' has no location").c_str());
    input->location = spvc_compiler_get_decoration(compiler, resource.id, SpvDecorationLocation);
    if (input->location >= kVaryingLocationCount)
        return Fail(error, "",
                    ("input '" + name + "' has no TEXCOORDn or COLORn semantic").c_str());
    spvc_type type = spvc_compiler_get_type_handle(compiler, resource.type_id);
    // A matrix has more than one column; scalars and vectors have exactly one.
    if (spvc_type_get_columns(type) != 1 || spvc_type_get_num_array_dimensions(type) != 0)
        return Fail(error, "", ("input '" + name + "' must be a scalar or vector").c_str());
    switch (spvc_type_get_basetype(type)) {
        case SPVC_BASETYPE_FP32: input->base = VaryingInput::Base::kFloat; break;
        case SPVC_BASETYPE_INT32: input->base = VaryingInput::Base::kInt; break;
        case SPVC_BASETYPE_UINT32: input->base = VaryingInput::Base::kUint; break;
        default: return Fail(error, "", ("input '" + name + "' has an unsupported type").c_str());
    }
    input->components = spvc_type_get_vector_size(type);
    if (input->components < 1 || input->components > 4)
        return Fail(error, "", ("input '" + name + "' has an unsupported size").c_str());
    return true;
}

// Arrays of samplers take one register per element.
uint32_t ElementCount(spvc_compiler compiler, spvc_type_id type_id) {
    spvc_type type = spvc_compiler_get_type_handle(compiler, type_id);
    // Arrays of several dimensions, or sized by a specialization constant, count as one element
    // like a plain sampler; `sampler2D s[4]` gives 4.
    if (spvc_type_get_num_array_dimensions(type) != 1 ||
        !spvc_type_array_dimension_is_literal(type, 0))
        return 1;
    return spvc_type_get_array_dimension(type, 0);
}

// The variable gets the new name while binding_source supplies the register. The two differ only
// for combined pairs, which take the register of their texture.
bool RenameSampler(spvc_compiler compiler, SpvId variable, SpvId binding_source, uint32_t count,
                   TranslatedShader* shader, std::string* error) {
    const uint32_t binding =
        spvc_compiler_get_decoration(compiler, binding_source, SpvDecorationBinding);
    // Written as a subtraction so that a huge count cannot wrap the sum; the binding test before
    // it keeps the difference from wrapping.
    if (count == 0 || binding >= kSamplerStageCount || count > kSamplerStageCount - binding)
        return Fail(error, "", "sampler registers beyond s15");
    // An array is named after its first register: binding 4 with count 3 is one `fx_sampler_4`
    // covering s4 to s6.
    spvc_compiler_set_name(compiler, variable, SamplerName(binding).c_str());
    shader->samplers.push_back({binding, count});
    return true;
}

// Either the block's type or its variable may carry the name. Null names are replaced first, since
// a string_view cannot be built from null.
bool IsGlobalsBlock(spvc_compiler compiler, const spvc_reflected_resource& resource) {
    const char* type_name = spvc_compiler_get_name(compiler, resource.base_type_id);
    return std::string_view(type_name ? type_name : "") == "$Global" ||
           std::string_view(resource.name ? resource.name : "") == "$Global";
}

// library_error refers to the string CollectError fills, so a message raised by a call in here is
// visible when Fail reads it.
bool Reflect(spvc_compiler compiler, TranslatedShader* shader, const std::string& library_error,
             std::string* error) {
    spvc_resources resources = nullptr;
    if (spvc_compiler_create_shader_resources(compiler, &resources) != SPVC_SUCCESS)
        return Fail(error, library_error, "cannot reflect the shader's resources");
    const spvc_reflected_resource* list = nullptr;
    size_t count = 0;

    if (!ResourceList(resources, SPVC_RESOURCE_TYPE_STAGE_INPUT, &list, &count))
        return Fail(error, library_error, "cannot list the shader's inputs");
    for (size_t i = 0; i < count; ++i) {
        VaryingInput input{};
        if (!ReadInput(compiler, list[i], &input, error)) return false;
        spvc_compiler_set_name(compiler, list[i].id, VaryingName(input.location).c_str());
        shader->inputs.push_back(input);
    }

    if (!ResourceList(resources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &list, &count))
        return Fail(error, library_error, "cannot list the shader's uniform blocks");
    for (size_t i = 0; i < count; ++i) {
        if (!IsGlobalsBlock(compiler, list[i]))
            return Fail(error, "", "only the global constants block ($Global) is supported");
        spvc_type block = spvc_compiler_get_type_handle(compiler, list[i].base_type_id);
        size_t size = 0;
        if (spvc_compiler_get_declared_struct_size(compiler, block, &size) != SPVC_SUCCESS)
            return Fail(error, library_error, "cannot size the global constants block");
        // Tested while still a size_t, so the cast to 32 bits below cannot cut the value.
        if (size > kMaxGlobalsBytes)
            return Fail(error, "", "the global constants take more than 16 KiB");
        shader->globals_size = static_cast<uint32_t>(size);
        // In GLSL the block's name is that of its struct type, so the type id is renamed, not the
        // variable.
        spvc_compiler_set_name(compiler, list[i].base_type_id, kGlobalsBlockName);
        shader->has_globals = true;
    }

    if (!ResourceList(resources, SPVC_RESOURCE_TYPE_SAMPLED_IMAGE, &list, &count))
        return Fail(error, library_error, "cannot list the shader's samplers");
    // type_id keeps the array dimensions, which base_type_id would lose.
    for (size_t i = 0; i < count; ++i)
        if (!RenameSampler(compiler, list[i].id, list[i].id,
                           ElementCount(compiler, list[i].type_id), shader, error))
            return false;

    // Separate textures and samplers, combined by SPIRV-Cross for GLSL: the
    // texture's register decides the unit.
    const spvc_combined_image_sampler* combined = nullptr;
    if (spvc_compiler_get_combined_image_samplers(compiler, &combined, &count) != SPVC_SUCCESS)
        return Fail(error, library_error, "cannot combine textures and samplers");
    for (size_t i = 0; i < count; ++i)
        if (!RenameSampler(compiler, combined[i].combined_id, combined[i].image_id, 1, shader,
                           error))
            return false;
    return true;
}

// Options are collected in a separate object and take effect only with the final install, which
// the && chain reaches only if every setting succeeded.
bool SetOptions(spvc_compiler compiler) {
    spvc_compiler_options options = nullptr;
    return spvc_compiler_create_compiler_options(compiler, &options) == SPVC_SUCCESS &&
           spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 330) ==
               SPVC_SUCCESS &&
           spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE) ==
               SPVC_SUCCESS &&
           // The device binds blocks and samplers by name: GLSL 330 has no binding=.
           spvc_compiler_options_set_bool(options,
                                          SPVC_COMPILER_OPTION_GLSL_ENABLE_420PACK_EXTENSION,
                                          SPVC_FALSE) == SPVC_SUCCESS &&
           spvc_compiler_install_compiler_options(compiler, options) == SPVC_SUCCESS;
}

}  // namespace

// error is written only on failure; shader is reset at the start and may be partly filled when
// false is returned.
bool TranslatePixelShader(const uint32_t* spirv, size_t word_count, TranslatedShader* shader,
                          std::string* error) {
    *shader = TranslatedShader{};
    spvc_context raw_context = nullptr;
    if (spvc_context_create(&raw_context) != SPVC_SUCCESS)
        return Fail(error, "", "cannot start SPIRV-Cross");
    Context context(raw_context);
    std::string library_error;
    spvc_context_set_error_callback(raw_context, CollectError, &library_error);

    spvc_parsed_ir ir = nullptr;
    if (spvc_context_parse_spirv(raw_context, spirv, word_count, &ir) != SPVC_SUCCESS)
        return Fail(error, library_error, "the SPIR-V module is malformed");
    spvc_compiler compiler = nullptr;
    // With TAKE_OWNERSHIP the IR belongs to the compiler afterwards and must not be used again.
    if (spvc_context_create_compiler(raw_context, SPVC_BACKEND_GLSL, ir,
                                     SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &compiler) != SPVC_SUCCESS)
        return Fail(error, library_error, "cannot translate the SPIR-V module");
    if (spvc_compiler_get_execution_model(compiler) != SpvExecutionModelFragment)
        return Fail(error, "", "the module is not a pixel shader");
    if (spvc_compiler_build_combined_image_samplers(compiler) != SPVC_SUCCESS)
        return Fail(error, library_error, "cannot combine textures and samplers");
    if (!Reflect(compiler, shader, library_error, error)) return false;
    if (!SetOptions(compiler)) return Fail(error, library_error, "cannot set GLSL options");

    const char* source = nullptr;
    if (spvc_compiler_compile(compiler, &source) != SPVC_SUCCESS)
        return Fail(error, library_error, "cannot express the shader in GLSL 330");
    // The source text belongs to the context, so it is copied before the context is destroyed on
    // return.
    shader->glsl = source;
    return true;
}

}  // namespace stand_in

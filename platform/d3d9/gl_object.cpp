#include "d3d9/gl_object.h"

#include <utility>

#include "d3d9/layer_state.h"

namespace stand_in::d3d9 {

GlOwner::GlOwner(std::unique_ptr<GlContext> context, bool headless)
    : context_(std::move(context)), headless_(headless) {}

GlOwner::~GlOwner() {
    if (Layer().current_owner == this) Layer().current_owner = nullptr;
}

bool GlOwner::MakeCurrent() {
    if (Layer().current_owner == this) return true;
    if (!context_->MakeCurrent()) return false;
    Layer().current_owner = this;
    return true;
}

namespace {

GLuint Generate(GlKind kind) {
    GLuint name = 0;
    switch (kind) {
        case GlKind::kTexture: glGenTextures(1, &name); break;
        case GlKind::kFramebuffer: glGenFramebuffers(1, &name); break;
        case GlKind::kRenderbuffer: glGenRenderbuffers(1, &name); break;
        case GlKind::kBuffer: glGenBuffers(1, &name); break;
        case GlKind::kSampler: glGenSamplers(1, &name); break;
        case GlKind::kVertexArray: glGenVertexArrays(1, &name); break;
        case GlKind::kProgram: name = glCreateProgram(); break;
    }
    return name;
}

void Destroy(GlKind kind, GLuint name) {
    switch (kind) {
        case GlKind::kTexture: glDeleteTextures(1, &name); break;
        case GlKind::kFramebuffer: glDeleteFramebuffers(1, &name); break;
        case GlKind::kRenderbuffer: glDeleteRenderbuffers(1, &name); break;
        case GlKind::kBuffer: glDeleteBuffers(1, &name); break;
        case GlKind::kSampler: glDeleteSamplers(1, &name); break;
        case GlKind::kVertexArray: glDeleteVertexArrays(1, &name); break;
        case GlKind::kProgram: glDeleteProgram(name); break;
    }
}

}  // namespace

GlObject::GlObject(std::shared_ptr<GlOwner> owner, GlKind kind)
    : owner_(std::move(owner)), kind_(kind), name_(Generate(kind)) {
    if (name_) owner_->CountObject(1);
}

GlObject::GlObject(std::shared_ptr<GlOwner> owner, GlKind kind, GLuint name)
    : owner_(std::move(owner)), kind_(kind), name_(name) {
    if (name_) owner_->CountObject(1);
}

GlObject::~GlObject() { Delete(); }

GlObject::GlObject(GlObject&& other) noexcept
    : owner_(std::move(other.owner_)), kind_(other.kind_), name_(std::exchange(other.name_, 0)) {}

GlObject& GlObject::operator=(GlObject&& other) noexcept {
    if (this != &other) {
        Delete();
        owner_ = std::move(other.owner_);
        kind_ = other.kind_;
        name_ = std::exchange(other.name_, 0);
    }
    return *this;
}

void GlObject::Delete() {
    if (!name_) return;
    // A context that can no longer be made current took its objects with it.
    if (owner_->MakeCurrent()) Destroy(kind_, name_);
    owner_->CountObject(-1);
    name_ = 0;
    owner_.reset();
}

}  // namespace stand_in::d3d9

// GL objects owned by a device: each holds its context alive, is deleted in
// that context, and is counted so tests can see leaks.
#pragma once

#include <memory>

#include "d3d9/gl_api.h"
#include "d3d9/gl_context.h"

namespace stand_in::d3d9 {

// Work a device has put off that anything reading or replacing its
// textures' pixels must see done first.
class DeferredWork {
public:
    virtual void Settle() = 0;

protected:
    ~DeferredWork() = default;
};

class GlOwner {
public:
    GlOwner(std::unique_ptr<GlContext> context, bool headless);
    ~GlOwner();
    GlOwner(const GlOwner&) = delete;
    GlOwner& operator=(const GlOwner&) = delete;

    // Cheap when this context is already current.
    bool MakeCurrent();
    GlContext& context() { return *context_; }
    bool headless() const { return headless_; }
    int live_objects() const { return live_objects_; }
    void CountObject(int delta) { live_objects_ += delta; }
    void set_deferred_work(DeferredWork* work) { deferred_work_ = work; }
    void SettleDeferredWork() {
        if (deferred_work_) deferred_work_->Settle();
    }

private:
    std::unique_ptr<GlContext> context_;
    bool headless_;
    DeferredWork* deferred_work_ = nullptr;
    int live_objects_ = 0;
};

enum class GlKind {
    kTexture,
    kFramebuffer,
    kRenderbuffer,
    kBuffer,
    kSampler,
    kVertexArray,
    kProgram
};

class GlObject {
public:
    GlObject() = default;
    // Generates one object of the kind; the owner's context must be current.
    GlObject(std::shared_ptr<GlOwner> owner, GlKind kind);
    // Takes over `name`, made elsewhere (in a context sharing the owner's).
    GlObject(std::shared_ptr<GlOwner> owner, GlKind kind, GLuint name);
    ~GlObject();
    GlObject(GlObject&& other) noexcept;
    GlObject& operator=(GlObject&& other) noexcept;

    GLuint name() const { return name_; }
    explicit operator bool() const { return name_ != 0; }

private:
    void Delete();

    std::shared_ptr<GlOwner> owner_;
    GlKind kind_ = GlKind::kTexture;
    GLuint name_ = 0;
};

}  // namespace stand_in::d3d9

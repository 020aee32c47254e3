#pragma once
// Owning wrappers for the few OpenGL object kinds the desktop program creates, so a failed
// construction or an early return never leaks a GPU object.

#include <epoxy/gl.h>

#include <string>
#include <utility>

namespace mb {

template <void (*Delete)(GLuint)>
class GlHandle {
  public:
    GlHandle() = default;
    explicit GlHandle(GLuint id) : id_(id) {}
    GlHandle(GlHandle&& o) noexcept : id_(std::exchange(o.id_, 0)) {}
    GlHandle& operator=(GlHandle&& o) noexcept {
        if (this != &o) {
            reset();
            id_ = std::exchange(o.id_, 0);
        }
        return *this;
    }
    ~GlHandle() { reset(); }
    GLuint id() const { return id_; }
    void reset() {
        if (id_) Delete(id_);
        id_ = 0;
    }

  private:
    GLuint id_ = 0;
};

namespace gl_detail {
inline void deleteBuffer(GLuint id) {
    glDeleteBuffers(1, &id);
}
inline void deleteVertexArray(GLuint id) {
    glDeleteVertexArrays(1, &id);
}
inline void deleteProgram(GLuint id) {
    glDeleteProgram(id);
}
}  // namespace gl_detail

using GlBuffer = GlHandle<gl_detail::deleteBuffer>;
using GlVertexArray = GlHandle<gl_detail::deleteVertexArray>;
using GlProgram = GlHandle<gl_detail::deleteProgram>;

GlBuffer makeBuffer();
GlVertexArray makeVertexArray();
// Compiles and links; throws std::runtime_error carrying the driver's log and `name` on failure.
GlProgram makeProgram(const char* name, const char* vertexSource, const char* fragmentSource);

}  // namespace mb

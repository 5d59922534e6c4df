/*
 * Turns a vertex and a fragment source into one linked program whose id has a single owner. Build
 * compiles both shaders, links them and wraps the id; any failing step frees what was made before
 * it and leaves its cause in the caller's string. Moves hand the id over, so one object deletes
 * it.
 */
#include "platform/render/gl/gl_program.h"

#include <epoxy/gl.h>

#include <utility>

namespace engine {
namespace {

// Line breaks become spaces first, so the trailing trim removes them too, along with the
// terminating NUL that GL counts in the log length: "bad\n\0" ends as "bad".
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

GLuint Compile(GLenum kind, std::string_view source, std::string& error) {
  const GLuint shader = glCreateShader(kind);
  const char* text = source.data();
  const auto length = static_cast<GLint>(source.size());
  // The explicit length is needed because a string_view need not end in a NUL.
  glShaderSource(shader, 1, &text, &length);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok == GL_TRUE) return shader;
  GLint size = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &size);
  std::string log(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) glGetShaderInfoLog(shader, size, nullptr, log.data());
  error = std::string(kind == GL_VERTEX_SHADER ? "vertex" : "fragment") +
          " shader refused: " + OneLine(log);
  glDeleteShader(shader);
  return 0;
}

}  // namespace

GlProgram::~GlProgram() {
  if (id_ != 0) glDeleteProgram(id_);
}

GlProgram::GlProgram(GlProgram&& other) noexcept : id_(std::exchange(other.id_, 0)) {}

GlProgram& GlProgram::operator=(GlProgram&& other) noexcept {
  if (this != &other) {
    if (id_ != 0) glDeleteProgram(id_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

GlProgram GlProgram::Build(std::string_view vertexSource, std::string_view fragmentSource,
                           std::string& error) {
  const GLuint vs = Compile(GL_VERTEX_SHADER, vertexSource, error);
  if (vs == 0) return {};
  const GLuint fs = Compile(GL_FRAGMENT_SHADER, fragmentSource, error);
  if (fs == 0) {
    glDeleteShader(vs);
    return {};
  }
  const GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  // A shader still attached is only flagged for deletion here; GL frees it when the program goes,
  // on success and failure alike.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok == GL_TRUE) return GlProgram(program);
  GLint size = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &size);
  std::string log(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) glGetProgramInfoLog(program, size, nullptr, log.data());
  error = "shader program refused at link: " + OneLine(log);
  glDeleteProgram(program);
  return {};
}

int GlProgram::Uniform(const char* name) const {
  // An empty program answers -1 without asking GL, and glUniform calls ignore location -1.
  return id_ != 0 ? glGetUniformLocation(id_, name) : -1;
}

}  // namespace engine

#pragma once

#include <string>
#include <string_view>

namespace engine {

// A linked GL shader program, deleted with the object. Needs a current context.
class GlProgram {
 public:
  GlProgram() = default;
  ~GlProgram();
  GlProgram(GlProgram&& other) noexcept;
  GlProgram& operator=(GlProgram&& other) noexcept;

  // Compiles and links; on failure returns an empty program and sets `error` to the driver's
  // reason on one line.
  static GlProgram Build(std::string_view vertexSource, std::string_view fragmentSource,
                         std::string& error);

  unsigned id() const { return id_; }
  explicit operator bool() const { return id_ != 0; }
  // -1 when the program has no such uniform.
  int Uniform(const char* name) const;

 private:
  explicit GlProgram(unsigned id) : id_(id) {}
  unsigned id_ = 0;
};

}  // namespace engine

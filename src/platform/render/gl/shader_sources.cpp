/*
 * GLSL text for the instanced scene pair, the UI pair and a flat-colour fallback fragment stage.
 * The scene vertex stage hands on a normal, two uvs and a combined tint, and the fragment stage
 * picks its formula by uMode. Attribute locations and uniform names must agree with the C++ code
 * that sets them.
 */
#include "platform/render/gl/shader_sources.h"

namespace engine::shader_sources {

// aUvRect holds an offset in xy and a size in zw: (0.5, 0, 0.5, 1) maps uv (0.5, 0.5) to (0.75,
// 0.5). With scale (2, 1, 1) the normal's x is divided by 4, then doubled by the model matrix. The
// 1e-12 floor prevents a division by zero on a flattened axis.
const char* const kSceneVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aModel0;
layout(location = 4) in vec4 aModel1;
layout(location = 5) in vec4 aModel2;
layout(location = 6) in vec4 aModel3;
layout(location = 7) in vec4 aTint;
layout(location = 8) in vec4 aUvRect;
layout(location = 9) in vec4 aColor;
uniform mat4 uViewProjection;
out vec3 vNormal;
out vec2 vUv;
out vec2 vLocalUv;
out vec4 vTint;
void main() {
  mat4 model = mat4(aModel0, aModel1, aModel2, aModel3);
  // The normal matrix of a rotation times a scale, without inverting per vertex: each axis'
  // share of the normal divided by that axis' squared scale.
  vec3 scale2 = vec3(dot(aModel0.xyz, aModel0.xyz), dot(aModel1.xyz, aModel1.xyz),
                     dot(aModel2.xyz, aModel2.xyz));
  vNormal = mat3(model) * (aNormal / max(scale2, vec3(1e-12)));
  vLocalUv = aUv;
  vUv = aUvRect.xy + aUv * aUvRect.zw;
  vTint = aTint * aColor;
  gl_Position = uViewProjection * model * vec4(aPosition, 1.0);
}
)";

// Mode 2 measures from vLocalUv, so the disc stays centred whatever the texture rectangle; alpha
// fades from r = 0.6 to nothing at 1.0, the middle of the quad's edges.
const char* const kSceneFragment = R"(#version 330 core
in vec3 vNormal;
in vec2 vUv;
in vec2 vLocalUv;
in vec4 vTint;
uniform sampler2D uTexture;
uniform vec4 uColor;
uniform vec2 uTextureOffset;
uniform int uMode;
uniform vec3 uLightDirection;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
out vec4 fragColor;
void main() {
  vec4 base = texture(uTexture, vUv + uTextureOffset) * uColor * vTint;
  if (uMode == 0) {
    float len = length(vNormal);
    vec3 n = len > 0.0 ? vNormal / len : vec3(0.0, 1.0, 0.0);
    // Both faces of a surface catch the light, so open meshes are not black from behind.
    float diffuse = abs(dot(n, -uLightDirection));
    base.rgb *= uAmbient + uLightColor * diffuse;
  } else if (uMode == 3) {
    base = vec4(uColor.rgb * vTint.rgb, uColor.a * vTint.a * texture(uTexture, vUv).a);
  } else if (uMode == 2) {
    float r = length(vLocalUv - vec2(0.5)) * 2.0;
    base.a *= 1.0 - smoothstep(0.6, 1.0, r);
  }
  fragColor = base;
}
)";

// On a screen 800 wide, x = 200 becomes 200 / 800 * 2 - 1 = -0.5. y is not flipped, so positions
// count up from the bottom.
const char* const kUiVertex = R"(#version 330 core
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = vec4(aPosition / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* const kUiFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
uniform int uAlphaOnly;
out vec4 fragColor;
void main() {
  vec4 t = texture(uTexture, vUv);
  fragColor = uAlphaOnly != 0 ? vec4(vColor.rgb, vColor.a * t.a) : t * vColor;
}
)";

// Reads no inputs, which lets it link behind a vertex stage whose outputs go unused.
const char* const kPlaceholderFragment = R"(#version 330 core
out vec4 fragColor;
void main() { fragColor = vec4(1.0, 0.0, 1.0, 1.0); }
)";

}  // namespace engine::shader_sources

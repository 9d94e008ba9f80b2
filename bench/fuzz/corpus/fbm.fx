float time : register(c0);
sampler2D scene : register(s0);
static float iterations = 0;
#define COUNTED iterations += 1; // counts loop iterations

float hash2(float2 p) { return frac(sin(dot(p, float2(127.1, 311.7))) * 43758.5453); }
float noise2(float2 p) {
    float2 i = floor(p), f = frac(p); f = f * f * (3 - 2 * f);
    return lerp(lerp(hash2(i), hash2(i + float2(1, 0)), f.x), lerp(hash2(i + float2(0, 1)), hash2(i + float2(1, 1)), f.x), f.y);
}
float fbm(float2 p) { float s = 0, a = 0.5; for (int o = 0; o < 8; o++) { COUNTED s += a * noise2(p); p *= 2.0; a *= 0.5; } return s; }
float4 ps_main(float2 uv : TEXCOORD0) : COLOR {
    float2 p = uv * 6;
    float2 w = float2(fbm(p), fbm(p + 5.2));
    float v = fbm(p + 4 * w);
    return float4(v, w, iterations);
}

float4 ps_main_f(float2 uv : TEXCOORD0) : COLOR {
    float4 s = tex2D(scene, uv);
#ifdef COUNT
    float n = s.a;
    return float4(floor(n / 256.0) / 255.0, fmod(n, 256.0) / 255.0, 0, 1);
#else
    return float4(s.rgb, 1);
#endif
}

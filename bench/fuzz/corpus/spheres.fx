float time : register(c0);
sampler2D scene : register(s0);
static float iterations = 0;
#define COUNTED iterations += 1; // counts loop iterations

float map(float3 p) { return length(frac(p) - 0.5) - 0.3; }
float4 ps_main(float2 uv : TEXCOORD0) : COLOR {
    float3 ro = float3(0.5, 0.5, time), rd = normalize(float3(uv * 2 - 1, 1));
    float t = 0;
    for (int i = 0; i < 64; i++) { COUNTED float d = map(ro + rd * t); if (d < 0.001) break; t += d; }
    return float4(frac(t), t / 20, 0.5, iterations);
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

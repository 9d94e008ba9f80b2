float time : register(c0);
float4 tint : register(c4);
float2 offsets[4] : register(c8);
static const float kScale = 2.5;
sampler2D scene : register(s0);

struct Ray { float3 origin; float3 direction; };

float3 shade(Ray ray, float t) {
    float3 p = ray.origin + ray.direction * t;
    return saturate(float3(sin(p.x * kScale), cos(p.y), frac(p.z))) * tint.rgb;
}

float4 ps_main(float2 uv : TEXCOORD0) : COLOR {
    Ray ray = { float3(uv, 0), normalize(float3(uv - 0.5, 1)) };
    float4 sum = 0;
    [unroll] for (int i = 0; i < 4; i++) sum += tex2D(scene, uv + offsets[i]);
    int steps = 0;
    while (steps < 16 && sum.a < 4) { sum.a += 0.5; steps++; }
    return float4(shade(ray, time) + sum.rgb * 0.25, 1);
}

float4 ps_main_f(float2 uv : TEXCOORD0) : COLOR { return tex2D(scene, uv) * (uv.x > 0.5 ? 1 : 0.5); }

float time : register(c0);
sampler2D scene : register(s0);
static float iterations = 0;
#define COUNTED iterations += 1; // counts loop iterations

float hash(float3 p) { p = frac(p * 0.3183099 + 0.1); p *= 17.0; return frac(p.x * p.y * p.z * (p.x + p.y + p.z)); }
float vnoise(float3 x) {
    float3 i = floor(x); float3 f = frac(x); f = f * f * (3.0 - 2.0 * f);
    return lerp(lerp(lerp(hash(i + float3(0,0,0)), hash(i + float3(1,0,0)), f.x),
                     lerp(hash(i + float3(0,1,0)), hash(i + float3(1,1,0)), f.x), f.y),
                lerp(lerp(hash(i + float3(0,0,1)), hash(i + float3(1,0,1)), f.x),
                     lerp(hash(i + float3(0,1,1)), hash(i + float3(1,1,1)), f.x), f.y), f.z);
}
float fbm(float3 p) {
    float sum = 0, amp = 0.5;
    for (int o = 0; o < 5; o++) { COUNTED sum += amp * vnoise(p); p *= 2.02; amp *= 0.5; }
    return sum;
}
float map(float3 p) {
    float sphere = length(p - float3(0, 0, 0)) - 1.0 + 0.15 * fbm(p * 3.0);
    float plane = p.y + 1.0 + 0.05 * fbm(p * 2.0);
    return min(sphere, plane);
}
float3 normal_at(float3 p) {
    float2 e = float2(0.002, 0);
    return normalize(float3(map(p + e.xyy) - map(p - e.xyy), map(p + e.yxy) - map(p - e.yxy),
                            map(p + e.yyx) - map(p - e.yyx)));
}
float soft_shadow(float3 ro, float3 rd) {
    float res = 1.0, t = 0.02;
    for (int i = 0; i < 32; i++) {
        COUNTED
        float h = map(ro + rd * t);
        res = min(res, 8.0 * h / t);
        t += clamp(h, 0.02, 0.2);
        if (res < 0.001 || t > 8.0) break;
    }
    return saturate(res);
}
float4 ps_main(float2 uv : TEXCOORD0) : COLOR {
    float2 q = (uv * 2 - 1) * float2(800.0 / 600.0, -1);
    float3 ro = float3(0, 0.3, 3.5);
    float3 rd = normalize(float3(q, -1.8));
    float t = 0; bool hit = false;
    for (int i = 0; i < 128; i++) {
        COUNTED
        float d = map(ro + rd * t);
        if (d < 0.001) { hit = true; break; }
        t += d;
        if (t > 20.0) break;
    }
    float3 col = float3(0.6, 0.7, 0.9) - rd.y * 0.3;
    if (hit) {
        float3 p = ro + rd * t;
        float3 n = normal_at(p);
        float3 l = normalize(float3(0.6, 0.8, 0.4));
        col = float3(0.9, 0.6, 0.4) * (0.15 + saturate(dot(n, l)) * soft_shadow(p + n * 0.01, l));
    }
    return float4(col, iterations);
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

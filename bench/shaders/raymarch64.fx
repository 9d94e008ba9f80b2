// Benchmark: a 64-step sphere tracer over a few spheres on a plane, with
// normals and a tone-mapping final pass.
float time : register(c0);
sampler2D scene : register(s0);

float SceneDistance(float3 p)
{
    float plane = p.y + 1.0;
    float3 q = p - float3(sin(time) * 0.5, 0.0, 4.0);
    float sphere_a = length(q) - 1.0;
    float sphere_b = length(p - float3(1.8, -0.3, 5.0 + cos(time))) - 0.7;
    float sphere_c = length(p - float3(-1.7, -0.4, 4.5)) - 0.6;
    return min(plane, min(sphere_a, min(sphere_b, sphere_c)));
}

float3 Normal(float3 p)
{
    const float2 e = float2(0.001, 0.0);
    return normalize(float3(SceneDistance(p + e.xyy) - SceneDistance(p - e.xyy),
                            SceneDistance(p + e.yxy) - SceneDistance(p - e.yxy),
                            SceneDistance(p + e.yyx) - SceneDistance(p - e.yyx)));
}

float4 ps_main(float2 uv : TEXCOORD0) : COLOR
{
    float2 screen = (uv - 0.5) * float2(1.333, -1.0);
    float3 origin = float3(0.0, 0.5, 0.0);
    float3 direction = normalize(float3(screen, 1.2));
    float travelled = 0.0;
    for (int i = 0; i < 64; i++) {
        float d = SceneDistance(origin + direction * travelled);
        travelled += d;
    }
    float3 hit = origin + direction * travelled;
    float3 light = normalize(float3(0.6, 0.8, -0.4));
    float diffuse = saturate(dot(Normal(hit), light));
    float fog = exp(-0.05 * travelled);
    float3 colour = lerp(float3(0.6, 0.7, 0.9), float3(1.2, 1.0, 0.8) * diffuse, fog);
    return float4(colour, 1.0);
}

float4 ps_main_f(float2 uv : TEXCOORD0) : COLOR
{
    float3 hdr = tex2D(scene, uv).rgb;
    return float4(hdr / (1.0 + hdr), 1.0);
}

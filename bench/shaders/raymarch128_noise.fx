// Benchmark: a 128-step march through a terrain of value-noise octaves, the
// heaviest of the three; the final pass adds a vignette.
float time : register(c0);
sampler2D scene : register(s0);

float Hash(float2 p)
{
    return frac(sin(dot(p, float2(127.1, 311.7))) * 43758.5453);
}

float Noise(float2 p)
{
    float2 cell = floor(p);
    float2 f = frac(p);
    float2 blend = f * f * (3.0 - 2.0 * f);
    float a = Hash(cell);
    float b = Hash(cell + float2(1.0, 0.0));
    float c = Hash(cell + float2(0.0, 1.0));
    float d = Hash(cell + float2(1.0, 1.0));
    return lerp(lerp(a, b, blend.x), lerp(c, d, blend.x), blend.y);
}

float Height(float2 p)
{
    float h = 0.0;
    float amplitude = 0.5;
    for (int octave = 0; octave < 2; octave++) {
        h += amplitude * Noise(p);
        p *= 2.03;
        amplitude *= 0.5;
    }
    return h * 2.0 - 1.0;
}

float4 ps_main(float2 uv : TEXCOORD0) : COLOR
{
    float2 screen = (uv - 0.5) * float2(1.333, -1.0);
    float3 origin = float3(0.0, 0.8, time * 0.5);
    float3 direction = normalize(float3(screen, 1.0));
    float travelled = 0.1;
    for (int i = 0; i < 128; i++) {
        float3 p = origin + direction * travelled;
        travelled += 0.4 * (p.y - Height(p.xz));
    }
    float3 hit = origin + direction * travelled;
    float shade = Height(hit.xz) + 1.0;
    float fog = exp(-0.08 * travelled);
    float3 colour = lerp(float3(0.7, 0.8, 1.0), float3(0.5, 0.4, 0.3) * shade, fog);
    return float4(colour, 1.0);
}

float4 ps_main_f(float2 uv : TEXCOORD0) : COLOR
{
    float3 hdr = tex2D(scene, uv).rgb;
    float2 d = uv - 0.5;
    float vignette = saturate(1.0 - dot(d, d) * 1.5);
    return float4(hdr / (1.0 + hdr) * vignette, 1.0);
}

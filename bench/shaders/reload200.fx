// Benchmark: a 200-line scene of the size a live-coding session grows to
// (primitives, materials, shadows, ambient occlusion, noise, post), used to
// time F5 from the key press to the first frame drawn with it.
float time : register(c0);
sampler2D scene : register(s0);

static const float PI = 3.14159265;
static const int MARCH_STEPS = 48;
static const int SHADOW_STEPS = 16;
static const float FAR = 30.0;

float Hash(float2 p)
{
    return frac(sin(dot(p, float2(127.1, 311.7))) * 43758.5453);
}

float Hash3(float3 p)
{
    return frac(sin(dot(p, float3(12.9898, 78.233, 37.719))) * 43758.5453);
}

float ValueNoise(float2 p)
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

float Fbm(float2 p)
{
    float sum = 0.0;
    float amplitude = 0.5;
    for (int octave = 0; octave < 4; octave++) {
        sum += amplitude * ValueNoise(p);
        p = float2(p.x * 1.6 - p.y * 1.2, p.x * 1.2 + p.y * 1.6);
        amplitude *= 0.5;
    }
    return sum;
}

float2x2 Rotation(float angle)
{
    float c = cos(angle);
    float s = sin(angle);
    return float2x2(c, -s, s, c);
}

float SphereDistance(float3 p, float radius)
{
    return length(p) - radius;
}

float BoxDistance(float3 p, float3 half_size)
{
    float3 q = abs(p) - half_size;
    return length(max(q, 0.0)) + min(max(q.x, max(q.y, q.z)), 0.0);
}

float TorusDistance(float3 p, float2 radii)
{
    float2 q = float2(length(p.xz) - radii.x, p.y);
    return length(q) - radii.y;
}

float CapsuleDistance(float3 p, float3 a, float3 b, float radius)
{
    float3 pa = p - a;
    float3 ba = b - a;
    float h = saturate(dot(pa, ba) / dot(ba, ba));
    return length(pa - ba * h) - radius;
}

float SmoothUnion(float a, float b, float k)
{
    float h = saturate(0.5 + 0.5 * (b - a) / k);
    return lerp(b, a, h) - k * h * (1.0 - h);
}

// x: distance, y: material id.
float2 Closer(float2 a, float2 b)
{
    return a.x < b.x ? a : b;
}

float2 SceneMap(float3 p)
{
    float ground = p.y + 1.0 - 0.15 * Fbm(p.xz * 0.7);
    float2 result = float2(ground, 1.0);

    float3 q = p - float3(0.0, 0.2, 5.0);
    q.xz = mul(Rotation(time * 0.4), q.xz);
    float blob = SmoothUnion(SphereDistance(q, 0.9),
                             BoxDistance(q - float3(0.0, 0.6, 0.0), float3(0.5, 0.5, 0.5)), 0.3);
    result = Closer(result, float2(blob, 2.0));

    float3 t = p - float3(2.4, -0.2, 6.0);
    t.xy = mul(Rotation(0.6), t.xy);
    result = Closer(result, float2(TorusDistance(t, float2(0.7, 0.2)), 3.0));

    float arm = CapsuleDistance(p, float3(-2.5, -1.0, 6.5), float3(-2.0, 1.2 + 0.3 * sin(time), 6.0),
                                0.25);
    result = Closer(result, float2(arm, 4.0));

    float3 cell = p - float3(0.0, 0.0, 10.0);
    cell.x = fmod(abs(cell.x) + 1.5, 3.0) - 1.5;
    result = Closer(result, float2(BoxDistance(cell, float3(0.3, 2.0, 0.3)), 5.0));
    return result;
}

float3 SceneNormal(float3 p)
{
    const float2 e = float2(0.002, 0.0);
    return normalize(float3(SceneMap(p + e.xyy).x - SceneMap(p - e.xyy).x,
                            SceneMap(p + e.yxy).x - SceneMap(p - e.yxy).x,
                            SceneMap(p + e.yyx).x - SceneMap(p - e.yyx).x));
}

float2 March(float3 origin, float3 direction)
{
    float travelled = 0.0;
    float material = 0.0;
    for (int i = 0; i < MARCH_STEPS; i++) {
        float2 hit = SceneMap(origin + direction * travelled);
        if (hit.x < 0.001 || travelled > FAR)
            break;
        travelled += hit.x;
        material = hit.y;
    }
    return float2(travelled, travelled > FAR ? 0.0 : material);
}

float SoftShadow(float3 origin, float3 direction)
{
    float shade = 1.0;
    float travelled = 0.05;
    for (int i = 0; i < SHADOW_STEPS; i++) {
        float d = SceneMap(origin + direction * travelled).x;
        shade = min(shade, 8.0 * d / travelled);
        travelled += clamp(d, 0.05, 0.5);
    }
    return saturate(shade);
}

float AmbientOcclusion(float3 p, float3 n)
{
    float occlusion = 0.0;
    float weight = 1.0;
    for (int i = 1; i <= 4; i++) {
        float step_length = 0.08 * i;
        occlusion += weight * (step_length - SceneMap(p + n * step_length).x);
        weight *= 0.6;
    }
    return saturate(1.0 - 2.0 * occlusion);
}

float3 MaterialColour(float material, float3 p)
{
    if (material < 1.5)
        return lerp(float3(0.3, 0.25, 0.2), float3(0.5, 0.45, 0.35), Fbm(p.xz * 3.0));
    if (material < 2.5)
        return float3(0.8, 0.2, 0.15);
    if (material < 3.5)
        return float3(0.2, 0.5, 0.9);
    if (material < 4.5)
        return float3(0.9, 0.8, 0.3);
    return float3(0.6, 0.6, 0.65) * (0.8 + 0.2 * Hash3(floor(p * 4.0)));
}

float3 Sky(float3 direction)
{
    float horizon = saturate(direction.y * 2.0 + 0.5);
    return lerp(float3(0.9, 0.75, 0.6), float3(0.35, 0.55, 0.9), horizon);
}

float4 ps_main(float2 uv : TEXCOORD0) : COLOR
{
    float2 screen = (uv - 0.5) * float2(1.333, -1.0);
    float3 origin = float3(0.0, 0.6, 0.0);
    float3 direction = normalize(float3(screen, 1.3));
    float2 hit = March(origin, direction);
    if (hit.y < 0.5)
        return float4(Sky(direction), 1.0);

    float3 p = origin + direction * hit.x;
    float3 n = SceneNormal(p);
    float3 sun = normalize(float3(0.5, 0.8, -0.3));
    float diffuse = saturate(dot(n, sun)) * SoftShadow(p + n * 0.01, sun);
    float ambient = AmbientOcclusion(p, n) * (0.5 + 0.5 * n.y);
    float3 halfway = normalize(sun - direction);
    float specular = pow(saturate(dot(n, halfway)), 32.0) * diffuse;
    float3 albedo = MaterialColour(hit.y, p);
    float3 colour = albedo * (1.6 * diffuse * float3(1.0, 0.9, 0.8) + 0.4 * ambient * Sky(n));
    colour += specular * 0.5;
    float fog = 1.0 - exp(-0.04 * hit.x * hit.x * 0.1);
    return float4(lerp(colour, Sky(direction), fog), 1.0);
}

float3 Aces(float3 x)
{
    return saturate((x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14));
}

float4 ps_main_f(float2 uv : TEXCOORD0) : COLOR
{
    float2 shift = float2(0.0015, 0.0);
    float3 hdr;
    hdr.r = tex2D(scene, uv + shift).r;
    hdr.g = tex2D(scene, uv).g;
    hdr.b = tex2D(scene, uv - shift).b;
    float2 d = uv - 0.5;
    float vignette = saturate(1.0 - dot(d, d) * 1.2);
    float grain = (Hash(uv * 800.0 + frac(time)) - 0.5) * 0.02;
    float3 mapped = Aces(hdr * vignette) + grain;
    return float4(pow(saturate(mapped), 1.0 / 2.2), 1.0);
}

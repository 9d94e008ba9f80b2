// Sample: a plasma in the scene pass, vignette and tone map in the final pass.
// Edit this file and press F5 to see the change; Esc quits.

float time : register(c0);
sampler2D scene : register(s0);

float4 ps_main(float2 uv : TEXCOORD0) : COLOR
{
    float2 p = (uv - 0.5) * float2(8.0, 6.0);
    float v = sin(p.x + time)
            + sin((p.y + time) * 0.5)
            + sin((p.x + p.y + time) * 0.5)
            + sin(length(p + float2(sin(time * 0.3), cos(time * 0.5)) * 3.0) + time);
    float3 colour = 0.5 + 0.5 * cos(v * 1.5 + float3(0.0, 2.0, 4.0));
    // The float target keeps values above 1; the final pass maps them back.
    return float4(colour * 1.6, 1.0);
}

float4 ps_main_f(float2 uv : TEXCOORD0) : COLOR
{
    float3 hdr = tex2D(scene, uv).rgb;
    float3 mapped = hdr / (1.0 + hdr);
    float2 d = uv - 0.5;
    float vignette = saturate(1.0 - dot(d, d) * 1.2);
    return float4(pow(mapped * vignette, 1.0 / 2.2), 1.0);
}

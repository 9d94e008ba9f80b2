// Benchmark: the cheapest useful frame, a UV gradient with a pulse.
float time : register(c0);
sampler2D scene : register(s0);

float4 ps_main(float2 uv : TEXCOORD0) : COLOR
{
    return float4(uv, 0.5 + 0.5 * sin(time), 1.0);
}

float4 ps_main_f(float2 uv : TEXCOORD0) : COLOR
{
    return tex2D(scene, uv);
}

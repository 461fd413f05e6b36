
void main() { fxUV = i_uv; fxUV0 = i_uv; frameUV = i_uv / maxUV; fragColor = clamp( fxPre( frameUV ), vec4( -65000.0 ), vec4( 65000.0 ) ); }

// The vertex stage of an ISF file without a .vs of its own.
void main()
{
	isf_vertShaderInit();
}

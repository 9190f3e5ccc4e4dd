/* Calls a routine of the module the way the simulator does (stdcall: the callee removes its
   arguments) and reports how far the stack pointer moved, so the test host catches a routine that
   does not follow the convention. Used by the Windows test host.

   cdecl: double  EhsiProbeCallDouble(const void* fn, const uint32_t* args, uint32_t count,
                                      int32_t* imbalance);
          uint32_t EhsiProbeCallInt(same arguments);
   Both are the same code: a double comes back in st(0) and an integer in eax, and the probe
   touches neither. *imbalance is 0 when the callee removed exactly its arguments. */
    .text
    .globl _EhsiProbeCallDouble
    .globl _EhsiProbeCallInt
_EhsiProbeCallDouble:
_EhsiProbeCallInt:
    pushl %ebp
    movl %esp, %ebp
    pushl %esi
    pushl %edi
    movl 12(%ebp), %esi
    movl 16(%ebp), %ecx
    movl %esp, %edi
1:
    testl %ecx, %ecx
    jz 2f
    pushl -4(%esi,%ecx,4)
    decl %ecx
    jmp 1b
2:
    call *8(%ebp)
    movl %esp, %ecx
    subl %edi, %ecx
    movl 20(%ebp), %edx
    movl %ecx, (%edx)
    movl %edi, %esp
    popl %edi
    popl %esi
    popl %ebp
    ret

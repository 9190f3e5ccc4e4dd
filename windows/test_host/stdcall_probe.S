/* Calls a routine of the module the way the simulator does (stdcall: the callee removes its
   arguments), in the process state the simulator may leave, and reports how far the stack pointer
   moved and the floating-point state the call left, so the test host catches a routine that does
   not follow the convention or does not give the host its state back. Used by the Windows test
   host.

   cdecl: double  EhsiProbeCallDouble(const void* fn, const uint32_t* args, uint32_t count,
                                      int32_t* imbalance, ProbeState* state);
          uint32_t EhsiProbeCallInt(same arguments);
   Both are the same code: a double comes back in st(0) and an integer in eax, and the probe
   touches neither. *imbalance is 0 when the callee removed exactly its arguments. The state
   (windows/test_host/host_state.h) gives the x87 control word, the x87 exception flags and MXCSR
   to call in and the stack's misalignment at the call; the probe writes the x87 control and
   status words and MXCSR found after the call into it, and gives the test host its own state
   back. */
    .text
    .globl _EhsiProbeCallDouble
    .globl _EhsiProbeCallInt
_EhsiProbeCallDouble:
_EhsiProbeCallInt:
    pushl %ebp
    movl %esp, %ebp
    pushl %esi
    pushl %edi
    pushl %ebx
    subl $64, %esp              /* -16: own control word, -20: own MXCSR, -24: stack after the
                                   call, -28: own status word, -60: x87 environment (28 bytes) */
    movl 24(%ebp), %ebx
    fnstcw -16(%ebp)
    stmxcsr -20(%ebp)
    fnstsw -28(%ebp)
    fnclex
    fldcw 0(%ebx)
    ldmxcsr 4(%ebx)
    movzwl 2(%ebx), %eax        /* flags to leave set: through the environment's status word */
    testl %eax, %eax
    jz 3f
    fnstenv -60(%ebp)
    orl %eax, -56(%ebp)
    fldenv -60(%ebp)
3:
    movl 12(%ebp), %esi
    movl 16(%ebp), %ecx
    leal 0(,%ecx,4), %eax       /* the arguments end 16-byte aligned, less the misalignment */
    subl %eax, %esp
    andl $-16, %esp
    subl 8(%ebx), %esp
    addl %eax, %esp
    movl %esp, -24(%ebp)
1:
    testl %ecx, %ecx
    jz 2f
    pushl -4(%esi,%ecx,4)
    decl %ecx
    jmp 1b
2:
    call *8(%ebp)
    fnstcw 12(%ebx)
    fnstsw 14(%ebx)
    stmxcsr 16(%ebx)
    movl %esp, %ecx
    subl -24(%ebp), %ecx
    movl 20(%ebp), %edx
    movl %ecx, (%edx)
    fnclex                      /* own state back, own flags included (the probe may be called
                                   from inside a call it made) */
    fldcw -16(%ebp)
    ldmxcsr -20(%ebp)
    movzwl -28(%ebp), %edx
    andl $0x3F, %edx
    jz 4f
    fnstenv -60(%ebp)
    orl %edx, -56(%ebp)
    fldenv -60(%ebp)
4:
    leal -12(%ebp), %esp
    popl %ebx
    popl %edi
    popl %esi
    popl %ebp
    ret

| A whole 68000 program for the CPU tests. It starts from the reset vector in supervisor mode,
| runs a checksum, a 64-bit sum, a CRC-16, BCD counters, an insertion sort that saves its registers
| with MOVEM, divide and multiply tables, a sieve of bits, a recursive factorial with LINK and
| UNLK, 64-bit shifts and negation, a string compare with CMPM, a jump table, the SR and CCR
| instructions and RTR, then enters user mode and raises TRAP, privilege, CHK, TRAPV, illegal,
| line A, line F and division-by-zero exceptions whose handlers return, comes back with TRAP #15
| and stops. It is linked at BASE, its first 256 bytes being the vector table that it copies to
| address 0. Results are left at RESULTS (the offsets below); inputs are the tables at TABLES.

        .equ    BASE, 0x1000

        .equ    RESULTS, 0x2000
        .equ    R_CHECKSUM, RESULTS+0x000
        .equ    R_SUM64, RESULTS+0x004
        .equ    R_CRC, RESULTS+0x00C
        .equ    R_BCD_UP, RESULTS+0x010
        .equ    R_BCD_DOWN, RESULTS+0x014
        .equ    R_BCD_NEG, RESULTS+0x018
        .equ    R_TRAPS, RESULTS+0x020
        .equ    R_TRAP_SR, RESULTS+0x024
        .equ    R_ZERO_DIVIDES, RESULTS+0x028
        .equ    R_CHK, RESULTS+0x02A
        .equ    R_TRAPV, RESULTS+0x02C
        .equ    R_ILLEGAL, RESULTS+0x02E
        .equ    R_LINE_A, RESULTS+0x030
        .equ    R_LINE_F, RESULTS+0x032
        .equ    R_PRIVILEGE, RESULTS+0x034
        .equ    R_OVERFLOWS, RESULTS+0x036
        .equ    R_UNEXPECTED, RESULTS+0x038
        .equ    R_SAVED_OK, RESULTS+0x03A
        .equ    R_MARKER, RESULTS+0x03C
        .equ    R_FACTORIAL, RESULTS+0x040
        .equ    R_SHIFT64, RESULTS+0x044
        .equ    R_ASR64, RESULTS+0x04C
        .equ    R_NEG64, RESULTS+0x054
        .equ    R_STRING_NE, RESULTS+0x05C
        .equ    R_STRING_LEFT, RESULTS+0x05E
        .equ    R_DISPATCH, RESULTS+0x060
        .equ    R_SR_MOVED, RESULTS+0x064
        .equ    R_SR_FINAL, RESULTS+0x066
        .equ    R_RTR_SR, RESULTS+0x068
        .equ    R_PRIMES, RESULTS+0x06A
        .equ    R_ROL_W, RESULTS+0x06C
        .equ    R_ROR_L, RESULTS+0x070
        .equ    R_ASL_L, RESULTS+0x074
        .equ    R_SORTED, RESULTS+0x100
        .equ    R_DIVU, RESULTS+0x180
        .equ    R_DIVS, RESULTS+0x1C0
        .equ    R_MULU, RESULTS+0x200
        .equ    R_MULS, RESULTS+0x240
        .equ    R_SIEVE, RESULTS+0x300

        .equ    TABLES, 0x1800
        .equ    T_WORDS, TABLES+0x00
        .equ    T_DIVIDENDS, TABLES+0x40
        .equ    T_MUL, TABLES+0x80
        .equ    T_STR_A, TABLES+0xC0
        .equ    T_STR_B, TABLES+0xD0
        .equ    T_ONE, TABLES+0xE0
        .equ    T_STEP, TABLES+0xE4
        .equ    T_VALUE64, TABLES+0xE8

        .text
        .globl  _start
_start:
vectors:
        .long   0x8000                  | reset: supervisor stack
        .long   start                   | reset: first instruction
        .long   unexpected              | bus error
        .long   unexpected              | address error
        .long   on_illegal
        .long   on_zero_divide
        .long   on_chk
        .long   on_trapv
        .long   on_privilege
        .long   unexpected              | trace
        .long   on_line_a
        .long   on_line_f
        .rept   20
        .long   unexpected
        .endr
        .rept   15
        .long   on_trap                 | TRAP #0 to #14
        .endr
        .long   on_trap15
        .rept   16
        .long   unexpected
        .endr

start:
        lea     vectors,%a0
        suba.l  %a1,%a1
        moveq   #63,%d7
0:      move.l  (%a0)+,(%a1)+
        dbf     %d7,0b

| Rotate-and-add checksum of the 32 words.
        lea     T_WORDS,%a0
        moveq   #31,%d7
        moveq   #0,%d0
1:      rol.w   #1,%d0
        add.w   (%a0)+,%d0
        dbf     %d7,1b
        move.l  %d0,R_CHECKSUM

| 64-bit sum of the same bytes read as 16 longs, carried with ADDX.
        lea     T_WORDS,%a0
        moveq   #15,%d7
        moveq   #0,%d1
        moveq   #0,%d2
        moveq   #0,%d3
2:      move.l  (%a0)+,%d4
        add.l   %d4,%d2
        addx.l  %d3,%d1
        dbf     %d7,2b
        lea     R_SUM64,%a1
        movem.l %d1-%d2,(%a1)

| CRC-16 (polynomial 0x1021, start 0xFFFF, most significant bit first) of the 64 bytes.
        lea     T_WORDS,%a0
        move.w  #0xFFFF,%d0
        moveq   #63,%d7
3:      move.b  (%a0)+,%d1
        lsl.w   #8,%d1
        eor.w   %d1,%d0
        moveq   #7,%d6
4:      lsl.w   #1,%d0
        bcc.s   5f
        eori.w  #0x1021,%d0
5:      dbf     %d6,4b
        dbf     %d7,3b
        move.w  %d0,R_CRC

| BCD counter: 1234 additions of 1 to a four-byte decimal number with ABCD -(Ay),-(Ax).
        move.w  #1233,%d7
6:      lea     T_ONE+4,%a0
        lea     R_BCD_UP+4,%a1
        move.w  #4,%ccr
        abcd    -(%a0),-(%a1)
        abcd    -(%a0),-(%a1)
        abcd    -(%a0),-(%a1)
        abcd    -(%a0),-(%a1)
        dbf     %d7,6b

| BCD countdown: 50 subtractions of 137 from 9999 with SBCD.
        move.l  #0x9999,R_BCD_DOWN
        moveq   #49,%d7
7:      lea     T_STEP+4,%a0
        lea     R_BCD_DOWN+4,%a1
        andi.b  #0xEF,%ccr
        sbcd    -(%a0),-(%a1)
        sbcd    -(%a0),-(%a1)
        sbcd    -(%a0),-(%a1)
        sbcd    -(%a0),-(%a1)
        dbf     %d7,7b

| Ten's complement of the counter with NBCD.
        move.l  R_BCD_UP,R_BCD_NEG
        lea     R_BCD_NEG+4,%a1
        move.w  #4,%ccr
        nbcd    -(%a1)
        nbcd    -(%a1)
        nbcd    -(%a1)
        nbcd    -(%a1)

| Copy the words with MOVEM and sort them (signed, ascending); the sort keeps D1-D4.
        lea     T_WORDS,%a0
        lea     R_SORTED,%a1
        movem.l (%a0)+,%d0-%d7
        movem.l %d0-%d7,(%a1)
        movem.l (%a0)+,%d0-%d7
        movem.l %d0-%d7,32(%a1)
        move.l  #0x11111111,%d1
        move.l  #0x22222222,%d4
        movea.l %a1,%a0
        moveq   #32,%d0
        bsr     sort
        cmpi.l  #0x11111111,%d1
        bne.s   8f
        cmpi.l  #0x22222222,%d4
8:      seq     R_SAVED_OK

| Unsigned divisions by 1 to 16, signed ones of the negated dividends by -1 to -16.
        lea     T_DIVIDENDS,%a0
        lea     R_DIVU,%a1
        moveq   #1,%d1
9:      move.l  (%a0)+,%d0
        divu.w  %d1,%d0
        bvc.s   10f
        addq.w  #1,R_OVERFLOWS
10:     move.l  %d0,(%a1)+
        addq.w  #1,%d1
        cmpi.w  #17,%d1
        bne.s   9b
        lea     T_DIVIDENDS,%a0
        lea     R_DIVS,%a1
        moveq   #-1,%d1
11:     move.l  (%a0)+,%d0
        neg.l   %d0
        divs.w  %d1,%d0
        bvc.s   12f
        addq.w  #1,R_OVERFLOWS
12:     move.l  %d0,(%a1)+
        subq.w  #1,%d1
        cmpi.w  #-17,%d1
        bne.s   11b

| Products of neighbouring words, unsigned and signed.
        lea     T_MUL,%a0
        lea     R_MULU,%a1
        moveq   #15,%d7
13:     move.w  (%a0)+,%d0
        move.w  %d0,%d1
        mulu.w  (%a0),%d0
        muls.w  (%a0),%d1
        move.l  %d0,(%a1)+
        move.l  %d1,60(%a1)
        dbf     %d7,13b

| Sieve of Eratosthenes over 0-511, one bit per number (bit n AND 7 of byte n / 8).
        lea     R_SIEVE,%a0
        bset    #0,(%a0)
        bchg    #1,(%a0)
        moveq   #2,%d1
14:     move.w  %d1,%d2
        mulu.w  %d1,%d2
        cmpi.l  #512,%d2
        bcc.s   17f
        move.w  %d1,%d3
        lsr.w   #3,%d3
        btst    %d1,(%a0,%d3.w)
        bne.s   16f
15:     move.w  %d2,%d3
        lsr.w   #3,%d3
        bset    %d2,(%a0,%d3.w)
        add.w   %d1,%d2
        cmpi.w  #512,%d2
        bcs.s   15b
16:     addq.w  #1,%d1
        bra.s   14b
17:     moveq   #0,%d5
        moveq   #0,%d1
18:     move.w  %d1,%d3
        lsr.w   #3,%d3
        btst    %d1,(%a0,%d3.w)
        bne.s   19f
        addq.w  #1,%d5
19:     addq.w  #1,%d1
        cmpi.w  #512,%d1
        bne.s   18b
        move.w  %d5,R_PRIMES
        bclr    #2,(%a0)
        bset    #2,(%a0)

| 8! by recursion, each level with its own LINK frame.
        pea     8
        bsr     factorial
        addq.l  #4,%sp
        move.l  %d0,R_FACTORIAL

| 64-bit shifts: left by 5 with LSL and ROXL, right by 3 with LSR and ROXR, then an arithmetic
| right shift by 2 with ASR and ROXR.
        lea     T_VALUE64,%a0
        move.l  (%a0)+,%d0
        move.l  (%a0),%d1
        moveq   #4,%d7
20:     lsl.l   #1,%d1
        roxl.l  #1,%d0
        dbf     %d7,20b
        moveq   #2,%d7
21:     lsr.l   #1,%d0
        roxr.l  #1,%d1
        dbf     %d7,21b
        movem.l %d0-%d1,R_SHIFT64
        moveq   #1,%d7
22:     asr.l   #1,%d0
        roxr.l  #1,%d1
        dbf     %d7,22b
        movem.l %d0-%d1,R_ASR64
        neg.l   %d1
        negx.l  %d0
        movem.l %d0-%d1,R_NEG64
        move.w  T_WORDS,%d0
        rol.w   #4,%d0
        move.w  %d0,R_ROL_W
        move.l  T_WORDS,%d0
        moveq   #8,%d2
        ror.l   %d2,%d0
        move.l  %d0,R_ROR_L
        move.l  T_WORDS+4,%d0
        asl.l   #3,%d0
        move.l  %d0,R_ASL_L

| String compare: DBNE counts the equal bytes down.
        lea     T_STR_A,%a0
        lea     T_STR_B,%a1
        moveq   #15,%d7
23:     cmpm.b  (%a0)+,(%a1)+
        dbne    %d7,23b
        sne     R_STRING_NE
        move.w  %d7,R_STRING_LEFT

| Jump table through (d8,PC,Xn): add 1, shift left 4, EOR 0x5A5A, complement.
        moveq   #0,%d6
        moveq   #0,%d1
24:     move.w  %d1,%d2
        add.w   %d2,%d2
        move.w  jump_table(%pc,%d2.w),%d2
        jsr     jump_table(%pc,%d2.w)
        addq.w  #1,%d1
        cmpi.w  #4,%d1
        bne.s   24b
        move.l  %d6,R_DISPATCH
        lea     after_table,%a2
        jmp     (%a2)
jump_table:
        .word   op_add-jump_table, op_shift-jump_table, op_eor-jump_table, op_not-jump_table
op_add: addq.l  #1,%d6
        rts
op_shift:
        lsl.l   #4,%d6
        rts
op_eor: eori.l  #0x5A5A,%d6
        rts
op_not: not.l   %d6
        rts
after_table:

| SR and CCR: MOVE to CCR, MOVE from SR, ANDI to SR, ORI and EORI to CCR, then RTR.
        move.w  #0x1F,%ccr
        move.w  %sr,%d0
        move.w  %d0,R_SR_MOVED
        andi.w  #0xFFE0,%sr
        ori.b   #0x10,%ccr
        eori.b  #0x05,%ccr
        move.w  %sr,R_SR_FINAL
        pea     25f
        move.w  #0x0011,-(%sp)
        rtr
25:     move.w  %sr,R_RTR_SR

| Traps from supervisor mode, then user mode with its own stack.
        trap    #0
        trap    #5
        trap    #14
        lea     0x7000,%a0
        move.l  %a0,%usp
        andi.w  #0xDFFF,%sr
        trap    #1
        move.w  #0x2700,%sr             | privileged: the handler skips it
        moveq   #20,%d0
        chk.w   #10,%d0
        ori.b   #0x02,%ccr
        trapv
        .word   0x4AFC                  | ILLEGAL
        .word   0xA123                  | a line A word
        .word   0xF456                  | a line F word
        moveq   #0,%d1
        divu.w  %d1,%d0
        trap    #15                     | back to supervisor mode
        move.l  #0x600DC0DE,R_MARKER
        stop    #0x2700

| Insertion sort of D0 signed words at A0; keeps every register but D0.
sort:
        movem.l %d1-%d4/%a0-%a2,-(%sp)
        moveq   #1,%d1
30:     cmp.w   %d0,%d1
        bge.s   34f
        move.w  %d1,%d2
        add.w   %d2,%d2
        move.w  (%a0,%d2.w),%d3
        move.w  %d1,%d4
        subq.w  #1,%d4
31:     tst.w   %d4
        bmi.s   33f
        move.w  %d4,%d2
        add.w   %d2,%d2
        cmp.w   (%a0,%d2.w),%d3
        bge.s   33f
        move.w  (%a0,%d2.w),2(%a0,%d2.w)
        subq.w  #1,%d4
        bra.s   31b
33:     move.w  %d4,%d2
        add.w   %d2,%d2
        move.w  %d3,2(%a0,%d2.w)
        addq.w  #1,%d1
        bra.s   30b
34:     movem.l (%sp)+,%d1-%d4/%a0-%a2
        rts

| n! for the long n on the stack, in D0.
factorial:
        link    %a6,#-4
        move.l  8(%a6),%d0
        cmpi.l  #1,%d0
        bls.s   40f
        move.l  %d0,-4(%a6)
        subq.l  #1,%d0
        move.l  %d0,-(%sp)
        bsr.s   factorial
        addq.l  #4,%sp
        move.l  -4(%a6),%d1
        mulu.w  %d1,%d0
        bra.s   41f
40:     moveq   #1,%d0
41:     unlk    %a6
        rts

| Exception handlers: count, step over the word that raised the exception where needed, return.
on_trap:
        addq.l  #1,R_TRAPS
        move.w  (%sp),R_TRAP_SR
        rte
on_trap15:
        ori.w   #0x2000,(%sp)
        addq.l  #1,R_TRAPS
        rte
on_zero_divide:
        addq.w  #1,R_ZERO_DIVIDES
        rte
on_chk:
        addq.w  #1,R_CHK
        rte
on_trapv:
        addq.w  #1,R_TRAPV
        rte
on_illegal:
        addq.w  #1,R_ILLEGAL
        addq.l  #2,2(%sp)
        rte
on_line_a:
        addq.w  #1,R_LINE_A
        addq.l  #2,2(%sp)
        rte
on_line_f:
        addq.w  #1,R_LINE_F
        addq.l  #2,2(%sp)
        rte
on_privilege:
        addq.w  #1,R_PRIVILEGE
        addq.l  #4,2(%sp)
        rte
unexpected:
        addq.w  #1,R_UNEXPECTED
        stop    #0x2700

        .org    TABLES-BASE
        .word   0x9511, 0x8253, 0x2E31, 0x3FB8, 0x446A, 0xF6A1, 0x607A, 0xF421
        .word   0xC3F8, 0x04CF, 0x7454, 0xCC54, 0x6FC7, 0x6A20, 0x6BC2, 0x8479
        .word   0x5A64, 0xEFA2, 0xBC41, 0x3CA4, 0x21AB, 0x8205, 0x147A, 0xEFCD
        .word   0x6687, 0x744E, 0xDD10, 0x21F4, 0x9EBA, 0xA224, 0x5EA6, 0x6F5B
        .org    T_DIVIDENDS-BASE
        .long   0x003F2B35, 0x002E8044, 0x002D6964, 0x003ADA1A, 0x00012345, 0x003646A1, 0x0030746C, 0x00087638
        .long   0x0008DEF5, 0x003B6781, 0x00084C57, 0x00016FDB, 0x002A7FF7, 0x0031DEB0, 0x7FFFFFFF, 0x002FF933
        .org    T_MUL-BASE
        .word   0x53A3, 0xB0E6, 0x7B23, 0xE1B8, 0x58EA, 0xCB02, 0x3D82, 0x8B22, 0xC51E
        .word   0x6E46, 0x0D24, 0x90ED, 0x46E4, 0x1CFE, 0x4D5F, 0x6D08, 0x38A3
        .org    T_STR_A-BASE
        .ascii  "ATARI ST 1040STF"
        .org    T_STR_B-BASE
        .ascii  "ATARI ST 520STFM"
        .org    T_ONE-BASE
        .long   0x00000001
        .long   0x00000137
        .long   0x89ABCDEF, 0x01234567
        .org    RESULTS-BASE
        .space  0x340

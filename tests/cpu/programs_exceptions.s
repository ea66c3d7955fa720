| Exceptions in a running program: TRAP from user mode onto the supervisor stack and RTE back,
| trace of one instruction set up through the stacked SR, an illegal word skipped by its handler,
| a line A word, RESET through the reset hook, and STOP woken by an interrupt.
        .text
        .globl  _start
        .equ    results, 0x2000
_start:
        lea     0x8000,%sp
        move.l  #trap0,0x80
        move.l  #trap1,0x84
        move.l  #trace,0x24
        move.l  #illegal,0x10
        move.l  #linea,0x28
        move.l  #level4,0x70
        move.l  #done,0x88
        lea     0x6000,%a0
        move.l  %a0,%usp
        move.w  #0x0000,%sr             | to user mode, user stack 0x6000
        trap    #0                      | 1: supervisor stack, back by RTE
        move.l  %sp,results+4           | the user stack again
        trap    #1                      | 2: RTE with T set in the stacked SR
        moveq   #5,%d5                  | traced
        moveq   #6,%d6                  | not traced
        move.l  %d7,results+8           | trace count
        .word   0x4afc                  | ILLEGAL, skipped by its handler
        .word   0xa123                  | line A
        trap    #2                      | back to supervisor mode, at done
        bra     done
trap0:  move.l  %sp,results             | the supervisor stack inside the handler
        rte
trap1:  ori.w   #0x8000,(%sp)           | trace the instruction after the RTE
        rte
trace:  addq.l  #1,%d7
        andi.w  #0x7fff,(%sp)           | one traced instruction only
        rte
illegal:
        addq.l  #2,2(%sp)
        addq.l  #1,results+12
        rte
linea:  addq.l  #2,2(%sp)
        addq.l  #1,results+16
        rte
level4: addq.l  #1,results+20
        rte
done:
        reset                           | the hook counts it
        stop    #0x2300                 | woken by a level-4 interrupt
        move.l  #0x600d,results+24
        stop    #0x2700

| Self-modifying code: a one-word instruction that rewrites the next word lets the old word run
| (it was already fetched); a longer instruction that rewrites the word after it lets the new run.
        .text
        .globl  _start
_start:
        lea     0x8000,%sp
        move.w  #0x7402,%d1             | the word of "moveq #2,%d2"
        lea     next1,%a0
        move.w  %d1,(%a0)               | one word long, rewrites next1
next1:  moveq   #1,%d2
        move.l  %d2,0x2000
        move.w  %d1,next2               | three words long, rewrites next2
next2:  moveq   #1,%d2
        move.l  %d2,0x2004
        stop    #0x2700

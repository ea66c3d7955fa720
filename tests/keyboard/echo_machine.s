| 68000 side of the keyboard echo test: sends six bytes through the keyboard ACIA, one at a
| time, and stores every byte the ACIA interrupt handler receives.
| Results: 0x1000 bytes received, 0x1004 0x600DF00D when all six came back, 0x1008 interrupts
| taken, 0x1010.. the received bytes.
	.text
	.long	0x00008000		| reset SSP
	.long	start			| reset PC

start:
	move.w	#0x2700,%sr
	move.l	#acia_handler,0x118	| MFP vector 0x46: channel 6 with VR 0x40
	clr.l	0x1000
	clr.l	0x1004
	clr.l	0x1008
	move.b	#0x40,0xFFFFFA17	| VR: vectors from 0x40, automatic end of interrupt
	bset	#6,0xFFFFFA09		| IERB: channel 6 (ACIAs)
	bset	#6,0xFFFFFA15		| IMRB
	move.b	#0x03,0xFFFFFC00	| keyboard ACIA master reset
	move.b	#0x96,0xFFFFFC00	| divide 64, 8 bits, 1 stop, receive interrupts
	move.w	#0x2500,%sr
	lea	bytes(%pc),%a1
	moveq	#5,%d7
send:
	btst	#1,0xFFFFFC00		| TDRE
	beq.s	send
	move.l	0x1000,%d1
	move.b	(%a1)+,0xFFFFFC02
wait_echo:
	cmp.l	0x1000,%d1
	beq.s	wait_echo
	dbra	%d7,send
	move.l	#0x600DF00D,0x1004
idle:
	bra.s	idle

acia_handler:
	movem.l	%d0/%a0,-(%sp)
	addq.l	#1,0x1008
	move.b	0xFFFFFC00,%d0
	btst	#0,%d0			| RDRF
	beq.s	1f
	move.l	0x1000,%d0
	lea	0x1010,%a0
	move.b	0xFFFFFC02,(%a0,%d0.l)
	addq.l	#1,0x1000
1:	movem.l	(%sp)+,%d0/%a0
	rte

bytes:
	.byte	0x80,0x01,0x00,0xFF,0x5A,0x16
	.even

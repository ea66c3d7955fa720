| 68000 side of the keyboard test with the built-in firmware: takes every byte the keyboard
| ACIA receives in its interrupt handler. Results: 0x1000 bytes received, 0x1010.. the bytes.
	.text
	.long	0x00008000		| reset SSP
	.long	start			| reset PC

start:
	move.w	#0x2700,%sr
	move.l	#acia_handler,0x118	| MFP vector 0x46: channel 6 with VR 0x40
	clr.l	0x1000
	move.b	#0x40,0xFFFFFA17	| VR: vectors from 0x40, automatic end of interrupt
	bset	#6,0xFFFFFA09		| IERB: channel 6 (ACIAs)
	bset	#6,0xFFFFFA15		| IMRB
	move.b	#0x03,0xFFFFFC00	| keyboard ACIA master reset
	move.b	#0x96,0xFFFFFC00	| divide 64, 8 bits, 1 stop, receive interrupts
	move.w	#0x2500,%sr
idle:
	bra.s	idle

acia_handler:
	movem.l	%d0/%a0,-(%sp)
	move.b	0xFFFFFC00,%d0
	btst	#0,%d0			| RDRF
	beq.s	1f
	move.l	0x1000,%d0
	andi.l	#0xFF,%d0
	lea	0x1010,%a0
	move.b	0xFFFFFC02,(%a0,%d0.l)
	addq.l	#1,0x1000
1:	movem.l	(%sp)+,%d0/%a0
	rte

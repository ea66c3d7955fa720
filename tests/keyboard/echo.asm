; Echo program for the keyboard processor: every byte the SCI receives is sent straight back.
	processor hd6303

RMCR	equ $10
TRCSR	equ $11
RDR	equ $12
TDR	equ $13

	org $f000
reset:
	sei
	lds #$00ff
	ldaa #$05		; E/128, internal clock
	staa RMCR
	ldaa #$0a		; receiver and transmitter on, no interrupts
	staa TRCSR
wait_byte:
	ldaa TRCSR		; the status read arms the flag clearing
	bita #$80		; RDRF
	beq wait_byte
	ldab RDR
wait_room:
	ldaa TRCSR
	bita #$20		; TDRE
	beq wait_room
	stab TDR
	bra wait_byte

	org $ffee
	.word reset, reset, reset, reset, reset, reset, reset, reset, reset

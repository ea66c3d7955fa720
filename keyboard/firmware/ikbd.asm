; Keyboard controller firmware for the ST's HD6301V1.
	processor hd6303

; On-chip registers
P1DDR	equ $00
P2DDR	equ $01
P1DATA	equ $02
P2DATA	equ $03
P3DDR	equ $04
P4DDR	equ $05
P3DATA	equ $06
P4DATA	equ $07
TCSR	equ $08
RMCR	equ $10
TRCSR	equ $11
RDR	equ $12
TDR	equ $13

STACKTOP equ $ff

	org $f000
reset:
	sei
	lds #STACKTOP
	; SCI at E/128 (7812.5 baud) with the internal clock, receiver and transmitter on.
	ldaa #$05
	staa RMCR
	ldaa #$0a
	staa TRCSR
	ldaa #$f1		; version code after the self-test
	bsr sendbyte
idle:
	bra idle

; Sends A through the SCI once the transmit register is empty.
sendbyte:
	ldab TRCSR
	andb #$20
	beq sendbyte
	staa TDR
	rts

unused:
	rti

	org $ffee
	.word unused		; TRAP
	.word unused		; SCI
	.word unused		; timer overflow
	.word unused		; output compare
	.word unused		; input capture
	.word unused		; IRQ1
	.word unused		; SWI
	.word unused		; NMI
	.word reset		; reset

; Keyboard controller firmware for the ST's HD6301V1.
;
; Wiring: key matrix columns 1-7 on port 3 bits 1-7 and columns 8-15 on port 4 bits 0-7 (0 selects),
; rows on port 1 (0 = pressed); the mouse (port 0) in port 4 bits 0-3 as two Gray-coded phases,
; joystick 1 in port 4 bits 4-7 (0 = pressed); buttons on port 2: bit 1 port 0 (left mouse button),
; bit 2 port 1 (joystick fire, right mouse button), 0 = pressed.
; The SCI runs at E/128 with the internal clock; received bytes are taken by the SCI interrupt
; into a ring, replies leave through a transmit ring from the main loop.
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
FRCH	equ $09
OCRH	equ $0b
RMCR	equ $10
TRCSR	equ $11
RDR	equ $12
TDR	equ $13

; RAM
rxbuf	equ $80		; 8-byte receive ring
rxhead	equ $88
rxtail	equ $89
txbuf	equ $8a		; 16-byte transmit ring
txhead	equ $9a
txtail	equ $9b
prevcol	equ $9c		; 15 bytes: the rows last seen in columns 1-15
column	equ $ab		; column scanned next, 1-15
cmdlen	equ $ac		; bytes of the command collected so far
cmdneed	equ $ad		; bytes the command needs in all
cmdbuf	equ $ae		; 7 bytes
loadcnt	equ $b5		; memory load: bytes still to come
loadptr	equ $b6		; memory load: next address (2 bytes)
paused	equ $b8		; output paused
mmode	equ $b9		; mouse mode: 0 relative, 1 absolute, 2 keycode
menable	equ $ba		; mouse reporting enabled
ybottom	equ $bb		; Y origin at the bottom
jmode	equ $bc		; joystick mode: 0 event reporting, 1 interrogation
jenable	equ $bd		; joysticks enabled
mphase	equ $be		; last mouse phases: X in bits 0-1, Y in bits 2-3
mdx	equ $bf		; motion not yet reported (signed, 2 bytes)
mdy	equ $c1		; 2 bytes
mbtn	equ $c3		; buttons last reported in a relative record
joy1	equ $c4		; joystick 1 state last reported
joy0	equ $c5		; joystick 0 state last reported
absx	equ $c6		; absolute position (2 bytes each)
absy	equ $c8
maxx	equ $ca		; absolute maximum (2 bytes each)
maxy	equ $cc
thrx	equ $ce		; relative threshold
thry	equ $cf
scalex	equ $d0		; absolute scale
scaley	equ $d1
btnact	equ $d2		; mouse button action
clock	equ $d3		; 6 BCD bytes: year, month, day, hour, minute, second
ticks	equ $d9		; 50 ms ticks of the current second
tmp	equ $da		; 4 bytes of scratch
absbtn	equ $de		; absolute mode: button changes since the last interrogation
mraw	equ $df		; port 4 low nibble as last sampled
mnew	equ $e0		; the phases being counted
keydx	equ $e1		; mouse keycode mode: steps per cursor key on X
keydy	equ $e2		; and on Y
STACK	equ $ff

TICK	equ 50000	; output compare period: 50 ms at 1 MHz

	org $f000
reset:
	sei
	lds #STACK
	; Ports: rows in, column selects out, port 4 in (joystick/mouse) between column scans.
	clra
	staa P1DDR
	staa P2DDR
	staa P4DDR
	ldaa #$ff
	staa P3DDR
	staa P3DATA
	; Self-test: clear the RAM below the stack.
	ldx #rxbuf
clear_ram:
	clr 0,x
	inx
	cpx #STACK-8
	bne clear_ram
	; Defaults: relative mouse, joystick event reporting, Y at the top.
	ldaa #1
	staa menable
	staa jenable
	staa thrx
	staa thry
	staa scalex
	staa scaley
	ldd #319
	std maxx
	ldd #199
	std maxy
	ldaa #1
	staa column
	ldaa #$ff
	ldx #prevcol
init_prev:
	staa 0,x
	inx
	cpx #prevcol+15
	bne init_prev
	jsr read_mouse_phases
	staa mphase
	ldaa P4DATA
	anda #$0f
	staa mraw
	jsr read_joystick1
	staa joy1
	; SCI at E/128, internal clock, receiver with interrupts, transmitter.
	ldaa #$05
	staa RMCR
	ldaa #$1a
	staa TRCSR
	; The 50 ms tick of the clock.
	ldd FRCH
	addd #TICK
	std OCRH
	cli
	ldaa #$f1		; version code after the self-test
	jsr send
	jsr report_held_keys

; Each task is short; the mouse phases are sampled between them so that no step is missed.
main:
	jsr poll_commands
	jsr count_mouse
	jsr poll_transmit
	jsr count_mouse
	jsr poll_clock
	jsr scan_column
	jsr count_mouse
	jsr scan_column
	jsr count_mouse
	jsr scan_column
	jsr count_mouse
	jsr poll_mouse
	jsr poll_joystick
	jmp main

; ---------------------------------------------------------------------------------------------
; Transmit ring

; Queues A for sending; waits for room while output runs, drops the byte while paused. The mouse
; is sampled here too, so that long replies do not make it miss steps.
send:
	pshb
	pshx
	psha
	jsr count_mouse
	pula
send_retry:
	ldab txhead
	incb
	andb #15
	cmpb txtail
	bne send_room
	tst paused
	bne send_done
	psha
	jsr poll_transmit
	pula
	bra send_retry
send_room:
	ldx #txbuf
	pshb
	ldab txhead
	abx
	staa 0,x
	pulb
	stab txhead
send_done:
	pulx
	pulb
	rts

; Sends the next queued byte when the SCI's transmit register is empty.
poll_transmit:
	tst paused
	bne pt_done
	ldaa txtail
	cmpa txhead
	beq pt_done
	ldab TRCSR		; the status read arms the TDR write
	andb #$20
	beq pt_done
	ldx #txbuf
	tab
	abx
	ldaa 0,x
	staa TDR
	incb
	andb #15
	stab txtail
pt_done:
	rts

; Answers Z set when nothing waits to be sent.
tx_empty:
	ldaa txtail
	cmpa txhead
	rts

; ---------------------------------------------------------------------------------------------
; Receive interrupt and command parser

sci_interrupt:
	ldaa TRCSR
	ldab RDR		; clears RDRF and ORFE after the status read
	bita #$80
	beq sci_done		; an overrun without data
	ldx #rxbuf
	ldaa rxhead
	pshb
	tab
	abx
	pulb
	stab 0,x
	inca
	anda #7
	staa rxhead
sci_done:
	rti

poll_commands:
	ldaa rxtail
	cmpa rxhead
	beq pc_done
	ldx #rxbuf
	tab
	abx
	ldaa 0,x
	incb
	andb #7
	stab rxtail
	jsr parse_byte
	bra poll_commands
pc_done:
	rts

; A: the next byte from the host.
parse_byte:
	ldab loadcnt
	beq pb_command
	; memory load data
	ldx loadptr
	staa 0,x
	inx
	stx loadptr
	dec loadcnt
	rts
pb_command:
	; Any byte resumes paused output.
	clr paused
	ldab cmdlen
	bne pb_collect
	staa cmdbuf
	jsr find_command	; X = entry or 0
	cpx #0
	beq pb_ignore
	ldab 1,x		; parameter bytes
	beq pb_execute
	incb
	stab cmdneed
	ldab #1
	stab cmdlen
pb_ignore:
	rts
pb_collect:
	ldx #cmdbuf
	abx
	staa 0,x
	incb
	stab cmdlen
	cmpb cmdneed
	bne pb_ignore
	clr cmdlen
	ldaa cmdbuf
	jsr find_command
pb_execute:
	ldx 2,x
	jmp 0,x

; X = the command table entry of cmdbuf, or 0 for an unknown command.
find_command:
	ldaa cmdbuf
	ldx #commands
fc_loop:
	ldab 0,x
	beq fc_none
	cba
	beq fc_found
	inx
	inx
	inx
	inx
	bra fc_loop
fc_none:
	ldx #0
fc_found:
	rts

; Entries: command, parameter bytes, handler.
commands:
	.byte $07, 1
	.word cmd_button_action
	.byte $08, 0
	.word cmd_relative
	.byte $09, 4
	.word cmd_absolute
	.byte $0a, 2
	.word cmd_keycode
	.byte $0b, 2
	.word cmd_threshold
	.byte $0c, 2
	.word cmd_scale
	.byte $0d, 0
	.word cmd_interrogate_mouse
	.byte $0e, 5
	.word cmd_load_position
	.byte $0f, 0
	.word cmd_y_bottom
	.byte $10, 0
	.word cmd_y_top
	.byte $11, 0
	.word cmd_resume
	.byte $12, 0
	.word cmd_disable_mouse
	.byte $13, 0
	.word cmd_pause
	.byte $14, 0
	.word cmd_joystick_events
	.byte $15, 0
	.word cmd_joystick_interrogation
	.byte $16, 0
	.word cmd_interrogate_joystick
	.byte $1a, 0
	.word cmd_disable_joysticks
	.byte $1b, 6
	.word cmd_set_clock
	.byte $1c, 0
	.word cmd_interrogate_clock
	.byte $20, 3
	.word cmd_memory_load
	.byte $21, 2
	.word cmd_memory_read
	.byte $22, 2
	.word cmd_execute
	.byte $80, 1
	.word cmd_reset
	.byte $87, 0
	.word status_button_action
	.byte $88, 0
	.word status_mouse_mode
	.byte $89, 0
	.word status_mouse_mode
	.byte $8a, 0
	.word status_mouse_mode
	.byte $8b, 0
	.word status_threshold
	.byte $8c, 0
	.word status_scale
	.byte $8f, 0
	.word status_y_origin
	.byte $90, 0
	.word status_y_origin
	.byte $92, 0
	.word status_mouse_enable
	.byte $94, 0
	.word status_joystick_mode
	.byte $95, 0
	.word status_joystick_mode
	.byte $99, 0
	.word status_joystick_mode
	.byte $9a, 0
	.word status_joystick_enable
	.byte 0

cmd_reset:
	ldaa cmdbuf+1
	cmpa #$01
	bne cr_done
	sei
	jmp reset
cr_done:
	rts

cmd_button_action:
	ldaa cmdbuf+1
	staa btnact
	rts

cmd_relative:
	clr mmode
	ldaa #1
	staa menable
	rts

cmd_absolute:
	ldaa #1
	staa mmode
	staa menable
	ldd cmdbuf+1
	std maxx
	ldd cmdbuf+3
	std maxy
	clr absx
	clr absx+1
	clr absy
	clr absy+1
	rts

cmd_keycode:
	ldaa #2
	staa mmode
	ldaa #1
	staa menable
	ldd cmdbuf+1
	staa keydx
	stab keydy
	rts

cmd_threshold:
	ldd cmdbuf+1
	staa thrx
	stab thry
	rts

cmd_scale:
	ldd cmdbuf+1
	staa scalex
	stab scaley
	rts

cmd_load_position:
	ldd cmdbuf+2
	std absx
	ldd cmdbuf+4
	std absy
	rts

cmd_y_bottom:
	ldaa #1
	staa ybottom
	rts

cmd_y_top:
	clr ybottom
	rts

cmd_resume:
	clr paused
	rts

cmd_disable_mouse:
	clr menable
	rts

cmd_pause:
	ldaa #1
	staa paused
	rts

cmd_joystick_events:
	clr jmode
	ldaa #1
	staa jenable
	rts

cmd_joystick_interrogation:
	ldaa #1
	staa jmode
	staa jenable
	rts

cmd_disable_joysticks:
	clr jenable
	rts

; Joystick report: 0xFD, joystick 0, joystick 1.
cmd_interrogate_joystick:
	ldaa #$fd
	jsr send
	jsr read_joystick0
	jsr send
	jsr read_joystick1
	jmp send

; Absolute position report: 0xF7, buttons, X, Y (high bytes first). Button bits since the last
; report: 0 right went down, 1 right went up, 2 left went down, 3 left went up.
cmd_interrogate_mouse:
	ldaa #$f7
	jsr send
	ldaa absbtn
	clr absbtn
	jsr send
	ldaa absx
	jsr send
	ldaa absx+1
	jsr send
	ldaa absy
	jsr send
	ldaa absy+1
	jmp send

cmd_set_clock:
	ldx #cmdbuf+1
	ldab #0
csc_loop:
	ldaa 0,x
	pshx
	ldx #clock
	abx
	staa 0,x
	pulx
	inx
	incb
	cmpb #6
	bne csc_loop
	clr ticks
	rts

; Clock report: 0xFC and the six BCD bytes.
cmd_interrogate_clock:
	ldaa #$fc
	jsr send
	ldx #clock
cic_loop:
	ldaa 0,x
	jsr send
	inx
	cpx #clock+6
	bne cic_loop
	rts

cmd_memory_load:
	ldd cmdbuf+1
	std loadptr
	ldaa cmdbuf+3
	staa loadcnt
	rts

; Memory report: 0xF6, 0x20 and six bytes from the address.
cmd_memory_read:
	ldaa #$f6
	jsr send
	ldaa #$20
	jsr send
	ldx cmdbuf+1
	ldab #6
cmr_loop:
	ldaa 0,x
	jsr send
	inx
	decb
	bne cmr_loop
	rts

cmd_execute:
	ldx cmdbuf+1
	jmp 0,x

; Status reports: 0xF6 then the mode as the command that sets it, padded to eight bytes.
status_button_action:
	ldaa #$07
	ldab btnact
	jmp status_two

status_mouse_mode:
	ldab mmode
	bne smm_other
	ldaa #$08
	jmp status_one
smm_other:
	cmpb #1
	beq smm_absolute
	ldaa #$0a
	ldab keydx
	jsr status_pair
	ldaa keydy
	jsr send
	ldab #4
	jmp status_pad
smm_absolute:
	jsr status_header
	ldaa #$09
	jsr send
	ldaa maxx
	jsr send
	ldaa maxx+1
	jsr send
	ldaa maxy
	jsr send
	ldaa maxy+1
	jsr send
	ldab #2
	jmp status_pad

status_threshold:
	ldaa #$0b
	ldab thrx
	jsr status_pair
	ldaa thry
	jsr send
	ldab #4
	jmp status_pad

status_scale:
	ldaa #$0c
	ldab scalex
	jsr status_pair
	ldaa scaley
	jsr send
	ldab #4
	jmp status_pad

status_y_origin:
	ldaa #$10
	tst ybottom
	beq status_one
	ldaa #$0f
	jmp status_one

status_mouse_enable:
	ldaa #$12
	tst menable
	beq status_one
	clra
	jmp status_one

status_joystick_mode:
	ldaa #$14
	tst jmode
	beq status_one
	ldaa #$15
	jmp status_one

status_joystick_enable:
	ldaa #$1a
	tst jenable
	beq status_one
	clra
	jmp status_one

; 0xF6, A, six zeros.
status_one:
	jsr status_header
	jsr send
	ldab #6
	jmp status_pad

; 0xF6, A, B, five zeros.
status_two:
	jsr status_pair
	ldab #5
	jmp status_pad

status_pair:
	pshb
	jsr status_header
	jsr send
	pula
	jmp send

status_header:
	psha
	ldaa #$f6
	jsr send
	pula
	rts

; B zeros.
status_pad:
	clra
	jsr send
	decb
	bne status_pad
	rts

; ---------------------------------------------------------------------------------------------
; Time of day: the output compare marks 50 ms ticks; twenty make a second.

poll_clock:
	ldaa TCSR		; the status read arms the flag clearing
	bita #$40
	beq pcl_done
	ldd OCRH
	addd #TICK
	std OCRH		; clears OCF
	inc ticks
	ldaa ticks
	cmpa #20
	bne pcl_done
	clr ticks
	ldx #clock+5
	ldaa 0,x		; seconds
	jsr bcd_increment
	cmpa #$60
	bne pcl_store
	clra
	staa 0,x
	dex			; minutes
	ldaa 0,x
	jsr bcd_increment
	cmpa #$60
	bne pcl_store
	clra
	staa 0,x
	dex			; hours
	ldaa 0,x
	jsr bcd_increment
	cmpa #$24
	bne pcl_store
	clra
	staa 0,x
	dex			; days
	ldaa 0,x
	jsr bcd_increment
pcl_store:
	staa 0,x
pcl_done:
	rts

bcd_increment:
	adda #1
	daa
	rts

; ---------------------------------------------------------------------------------------------
; Keyboard matrix

; Selects the column in A (1-15); port 4 becomes an output while a column there is selected.
select_column:
	cmpa #8
	bcc sc_port4
	ldx #bitmask
	tab
	abx
	ldaa 0,x
	coma
	staa P3DATA
	rts
sc_port4:
	ldab #$ff
	stab P3DATA
	stab P4DDR
	ldx #bitmask-8
	tab
	abx
	ldaa 0,x
	coma
	staa P4DATA
	rts

; Deselects every column and makes port 4 an input again.
deselect_columns:
	ldaa #$ff
	staa P3DATA
	staa P4DATA
	clr P4DDR
	rts

; Scans one column per call and reports the keys that changed.
scan_column:
	ldaa column
	jsr select_column
	ldaa P1DATA
	staa tmp		; rows now
	jsr deselect_columns
	jsr count_mouse
	ldx #prevcol-1
	ldab column
	abx
	ldaa 0,x
	eora tmp
	staa tmp+1		; rows that changed
	beq scn_next
	ldaa tmp
	staa 0,x
	; code table entry of row 0 of this column
	ldab column
	decb
	aslb
	aslb
	aslb
	stab tmp+2
	ldab #0
scn_row:
	lsr tmp+1
	bcc scn_row_next
	pshb
	ldx #keycodes
	addb tmp+2
	abx
	ldaa 0,x
	pulb
	tsta
	beq scn_row_next
	pshb
	ldx #bitmask
	abx
	ldab 0,x
	bitb tmp
	pulb
	beq scn_press
	oraa #$80		; released: the break code
scn_press:
	jsr send
scn_row_next:
	incb
	tst tmp+1
	bne scn_row
scn_next:
	ldaa column
	inca
	cmpa #16
	bne scn_store
	ldaa #1
scn_store:
	staa column
	rts

; At power-up every key already held is reported with its break code.
report_held_keys:
	ldaa #1
	staa column
rhk_column:
	ldaa column
	jsr select_column
	ldaa P1DATA
	staa tmp
	jsr deselect_columns
	ldx #prevcol-1
	ldab column
	abx
	ldaa tmp
	staa 0,x
	ldab column
	decb
	aslb
	aslb
	aslb
	stab tmp+2
	ldab #0
rhk_row:
	lsr tmp
	bcs rhk_next
	pshb
	ldx #keycodes
	addb tmp+2
	abx
	ldaa 0,x
	pulb
	tsta
	beq rhk_next
	oraa #$80
	jsr send
rhk_next:
	incb
	cmpb #8
	bne rhk_row
	ldaa column
	inca
	staa column
	cmpa #16
	bne rhk_column
	ldaa #1
	staa column
	rts

bitmask:
	.byte $01, $02, $04, $08, $10, $20, $40, $80

; Scan codes by column 1-15, rows 0-7 (0 where no key sits).
keycodes:
	.byte $00, $00, $00, $00, $1d, $00, $00, $00	; column 1
	.byte $3b, $00, $00, $00, $00, $2a, $00, $00	; column 2
	.byte $3c, $00, $00, $00, $00, $00, $38, $00	; column 3
	.byte $3d, $00, $00, $00, $00, $00, $00, $36	; column 4
	.byte $3e, $01, $02, $0f, $10, $1e, $60, $2c	; column 5
	.byte $3f, $03, $04, $11, $12, $1f, $20, $2d	; column 6
	.byte $40, $05, $06, $13, $14, $21, $2e, $2f	; column 7
	.byte $41, $07, $08, $15, $22, $23, $30, $31	; column 8
	.byte $42, $09, $0a, $16, $17, $24, $25, $32	; column 9
	.byte $43, $0b, $0c, $18, $19, $26, $33, $39	; column 10
	.byte $44, $0d, $29, $1a, $1b, $27, $34, $3a	; column 11
	.byte $61, $0e, $53, $52, $2b, $1c, $28, $35	; column 12
	.byte $63, $48, $47, $4b, $50, $4d, $6d, $70	; column 13
	.byte $65, $64, $67, $68, $6a, $6b, $6e, $71	; column 14
	.byte $00, $66, $69, $4a, $6c, $4e, $6f, $72	; column 15

; ---------------------------------------------------------------------------------------------
; Mouse, buttons and joysticks

; A = the mouse phases from port 4: X in bits 0-1, Y in bits 2-3 (Gray code decoded).
read_mouse_phases:
	ldaa P4DATA
	anda #$0f
	ldx #graydecode
	tab
	abx
	ldaa 0,x
	rts

; Phase X | phase Y << 2 for each port nibble (Gray 0, 1, 3, 2 is phase 0, 1, 2, 3).
graydecode:
	.byte $00, $03, $01, $02, $0c, $0f, $0d, $0e
	.byte $04, $07, $05, $06, $08, $0b, $09, $0a

; A = the buttons: bit 0 right (port 1 fire), bit 1 left (port 0 button); 1 = pressed.
read_buttons:
	ldab P2DATA
	clra
	bitb #$04
	bne rb_left
	oraa #1
rb_left:
	bitb #$02
	bne rb_done
	oraa #2
rb_done:
	rts

; A = joystick 1: bit 7 fire, bits 0-3 up, down, left, right; 1 = pressed.
read_joystick1:
	ldaa P4DATA
	lsra
	lsra
	lsra
	lsra
	eora #$0f
	ldab P2DATA
	bitb #$04
	bne rj1_done
	oraa #$80
rj1_done:
	rts

; A = joystick 0 (port 0): its directions share port 4 with the mouse phases.
read_joystick0:
	ldaa P4DATA
	anda #$0f
	eora #$0f
	ldab P2DATA
	bitb #$02
	bne rj0_done
	oraa #$80
rj0_done:
	rts

; Counts the mouse's quadrature steps since the last call into mdx and mdy. Called often: a
; step missed between two calls (a phase difference of 2) is lost.
count_mouse:
	ldaa P4DATA
	anda #$0f
	cmpa mraw
	bne cm_changed
	rts
cm_changed:
	staa mraw
	ldx #graydecode
	tab
	abx
	ldaa 0,x
	staa mnew
	suba mphase
	anda #$03		; X: 1 one step up, 3 one step down
	ldx #mdx
	jsr count_step
	ldab mphase
	lsrb
	lsrb
	ldaa mnew
	lsra
	lsra
	sba
	anda #$03		; Y
	ldx #mdy
	jsr count_step
	ldaa mnew
	staa mphase
	rts

; Reports the motion and buttons as the mouse mode asks.
poll_mouse:
	tst menable
	bne pm_enabled
	clr mdx
	clr mdx+1
	clr mdy
	clr mdy+1
	rts
pm_enabled:
	jsr count_mouse
	ldaa mmode
	beq pm_relative
	cmpa #1
	beq pm_absolute
	jmp pm_keycode
pm_relative:
	; Relative records go out when nothing else waits, so they follow the motion closely.
	jsr tx_empty
	bne pm_done
	jsr read_buttons
	cmpa mbtn
	bne pm_report
	ldx #mdx
	ldab thrx
	jsr threshold_reached
	bpl pm_report
	ldx #mdy
	ldab thry
	jsr threshold_reached
	bmi pm_done
pm_report:
	jsr read_buttons
	staa mbtn
	oraa #$f8
	jsr send
	ldx #mdx
	jsr take_motion
	tba
	jsr send
	ldx #mdy
	jsr take_motion
	tba
	tst ybottom
	beq pm_send_y
	nega
pm_send_y:
	jsr send
pm_done:
	rts
pm_absolute:
	; Button presses and releases are kept for the next interrogation.
	jsr read_buttons	; bit 0 right, bit 1 left
	tab
	eorb mbtn		; the buttons that changed
	staa mbtn
	staa tmp+1
	clr tmp+2
	bitb #1
	beq pma_left
	ldaa tmp+1
	anda #1
	beq pma_right_up
	ldaa #1			; right button went down
	bra pma_right_store
pma_right_up:
	ldaa #2			; right button went up
pma_right_store:
	oraa tmp+2
	staa tmp+2
pma_left:
	bitb #2
	beq pma_buttons
	ldaa tmp+1
	anda #2
	beq pma_left_up
	ldaa #4			; left button went down
	bra pma_left_store
pma_left_up:
	ldaa #8			; left button went up
pma_left_store:
	oraa tmp+2
	staa tmp+2
pma_buttons:
	ldaa tmp+2
	oraa absbtn
	staa absbtn
	; Button action: bit 0 reports the position when a button goes down, bit 1 when one goes up.
	ldab btnact
	bitb #1
	beq pma_action_up
	bita #$05
	bne pma_report
pma_action_up:
	bitb #2
	beq pma_x
	bita #$0a
	beq pma_x
pma_report:
	jsr cmd_interrogate_mouse
	; The position moves by the scale per step, inside 0..maximum.
pma_x:
	ldx mdx
	beq pma_y
	ldab scalex
	ldaa mdx
	ldx #absx
	jsr move_absolute
	ldx mdx
	tst mdx
	bmi pma_x_up
	dex
	bra pma_x_store
pma_x_up:
	inx
pma_x_store:
	stx mdx
	ldx #maxx
	jsr clamp_absolute
	bra pma_x
pma_y:
	ldx mdy
	beq pma_done
	ldab scaley
	ldaa mdy
	tst ybottom
	beq pma_y_move
	coma
pma_y_move:
	ldx #absy
	jsr move_absolute
	ldx mdy
	tst mdy
	bmi pma_y_up
	dex
	bra pma_y_store
pma_y_up:
	inx
pma_y_store:
	stx mdy
	ldx #maxy
	jsr clamp_absolute
	bra pma_y
pma_done:
	rts

; Keycode mode: each keydx (keydy) steps give a cursor key's make and break code; the buttons
; give 0x74 (left) and 0x75 (right).
pm_keycode:
	jsr tx_empty
	bne pk_done
	jsr read_buttons
	tab
	eorb mbtn
	beq pk_motion
	staa mbtn
	bitb #2
	beq pk_right
	psha
	bita #2
	beq pk_left_up
	ldaa #$74
	bra pk_left_send
pk_left_up:
	ldaa #$f4
pk_left_send:
	jsr send
	pula
pk_right:
	bitb #1
	beq pk_done
	bita #1
	beq pk_right_up
	ldaa #$75
	jmp send
pk_right_up:
	ldaa #$f5
	jmp send
pk_motion:
	ldx #mdx
	ldab keydx
	ldaa #$4d		; right
	jsr keycode_axis
	bcs pk_done
	ldx #mdy
	ldab keydy
	ldaa #$50		; down
	tst ybottom
	beq pk_y
	ldaa #$48
pk_y:
	jsr keycode_axis
pk_done:
	rts

; X = accumulator, B = steps per key, A = the key for the positive direction (its opposite is
; 0x4B for 0x4D and 0x48 for 0x50, and the other way round). Sends one key when the motion has
; reached the step count and answers C set.
keycode_axis:
	staa tmp+2
	tstb
	beq ka_none
	clr tmp
	stab tmp+1
	ldd 0,x
	bmi ka_negative
	subd tmp
	bmi ka_none
	std 0,x
	ldaa tmp+2
	bra ka_send
ka_negative:
	addd tmp
	bgt ka_none
	std 0,x
	ldaa tmp+2
	jsr opposite_key
ka_send:
	jsr send
	oraa #$80
	jsr send
	sec
	rts
ka_none:
	clc
	rts

opposite_key:
	cmpa #$4d
	bne ok_not_right
	ldaa #$4b
	rts
ok_not_right:
	cmpa #$50
	bne ok_not_down
	ldaa #$48
	rts
ok_not_down:
	ldaa #$50		; 0x48 up: the opposite is down
	rts

; X = accumulator, B = threshold: N clear when the motion's size has reached the threshold.
threshold_reached:
	stab tmp+3
	ldd 0,x
	bpl tr_positive
	coma
	comb
	addd #1
tr_positive:
	subb tmp+3
	sbca #0
	rts

; A = phase difference 0-3, X = accumulator: 1 counts up, 3 counts down.
count_step:
	cmpa #1
	bne cs_down
	ldd 0,x
	addd #1
	std 0,x
	rts
cs_down:
	cmpa #3
	bne cs_done
	ldd 0,x
	subd #1
	std 0,x
cs_done:
	rts

; X = accumulator; B = the part sent (-128..127), taken off the accumulator.
take_motion:
	ldd 0,x
	subd #$0080
	bge tm_positive
	ldd 0,x
	addd #$0080
	blt tm_negative
	ldd 0,x
	clr 0,x
	clr 1,x
	rts
tm_positive:
	ldd 0,x
	subd #$007f
	std 0,x
	ldab #$7f
	rts
tm_negative:
	ldd 0,x
	addd #$0080
	std 0,x
	ldab #$80
	rts

; X = position, B = scale, A = sign of the motion (bit 7 set: down): one scale step.
move_absolute:
	stab tmp+3
	tsta
	bmi ma_down
	ldd 0,x
	addb tmp+3
	adca #0
	std 0,x
	rts
ma_down:
	ldd 0,x
	subb tmp+3
	sbca #0
	std 0,x
	rts

; X = maximum; clamps the position two bytes below it (absx below maxx, absy below maxy).
clamp_absolute:
	ldd 0,x
	std tmp
	dex
	dex
	dex
	dex
	ldd 0,x
	bmi ca_zero
	subd tmp
	bls ca_done
	ldd tmp
	std 0,x
ca_done:
	rts
ca_zero:
	clr 0,x
	clr 1,x
	rts

; Reports joystick changes in event mode: 0xFF and joystick 1's state (0xFE for joystick 0 while
; the mouse is off).
poll_joystick:
	jsr count_mouse
	tst jenable
	beq pj_done
	tst jmode
	bne pj_done
	jsr read_joystick1
	cmpa joy1
	beq pj_port0
	staa joy1
	psha
	ldaa #$ff
	jsr send
	pula
	jsr send
pj_port0:
	tst menable
	bne pj_done
	jsr read_joystick0
	cmpa joy0
	beq pj_done
	staa joy0
	psha
	ldaa #$fe
	jsr send
	pula
	jsr send
pj_done:
	rts

unused_interrupt:
	rti

	org $ffee
	.word unused_interrupt	; TRAP
	.word sci_interrupt	; SCI
	.word unused_interrupt	; timer overflow
	.word unused_interrupt	; output compare
	.word unused_interrupt	; input capture
	.word unused_interrupt	; IRQ1
	.word unused_interrupt	; SWI
	.word unused_interrupt	; NMI
	.word reset		; reset

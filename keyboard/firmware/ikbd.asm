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

; RAM (the clock sits last: a RESET command clears everything below it and keeps the time)
rxbuf	equ $80		; 8-byte receive ring
rxhead	equ $88
rxtail	equ $89
txbuf	equ $8a		; 4-byte transmit ring
txhead	equ $8e
txtail	equ $8f
prevcol	equ $90		; 15 bytes: the rows last seen in columns 1-15
column	equ $9f		; column scanned next, 1-15
cmdlen	equ $a0		; bytes of the command collected so far
cmdbuf	equ $a1		; 7 bytes
loadcnt	equ $a8		; memory load: bytes still to come
loadptr	equ $a9		; memory load: next address (2 bytes)
paused	equ $ab		; output paused
mmode	equ $ac		; mouse mode: 0 relative, 1 absolute, 2 keycode
menable	equ $ad		; port 0 is scanned as a mouse
ybottom	equ $ae		; Y origin at the bottom
jmode	equ $af		; joystick mode: 0 events, 1 interrogation, 2 keycode, 3 monitoring, 4 fire button
jenable	equ $b0		; joysticks enabled
mraw	equ $b1		; port 4 low nibble as last sampled
mdx	equ $b2		; motion not yet reported (signed, 2 bytes)
mdy	equ $b4		; 2 bytes
mbtn	equ $b6		; buttons last seen by the mouse reports
joy1	equ $b7		; joystick 1 state last reported
joy0	equ $b8		; joystick 0 state last reported
absx	equ $b9		; absolute position (2 bytes each)
absy	equ $bb
maxx	equ $bd		; absolute maximum (2 bytes each)
maxy	equ $bf
thrx	equ $c1		; relative threshold
thry	equ $c2
scalex	equ $c3		; absolute scale
scaley	equ $c4
btnact	equ $c5		; mouse button action
tmp	equ $c6		; 4 bytes of scratch
absbtn	equ $ca		; absolute mode: button changes since the last interrogation
keydx	equ $cb		; mouse keycode mode: steps per cursor key on X
keydy	equ $cc		; and on Y
stepx	equ $cd		; mouse sampling scratch
stepy	equ $ce		; receive interrupt scratch
keybtn	equ $cf		; buttons last sent as keys (0x74/0x75)
tickpend equ $d0	; 10 ms ticks not yet handled
ticks	equ $d1		; 10 ms ticks of the current second
; Joystick keycode mode, per axis (X then Y; offsets from jkdir): the cursor key held (0 none),
; tenths since its closure (stops at 255), tenths until the next key pair (0 none due), ticks
; left of the current tenth, then the command's RX RY TX TY VX VY. The monitoring modes reuse
; jkwait (ticks to the next sample), jkparm (the rate), jkdir (fire: next sample time) and
; jkage/jksub (fire: bits collected, samples left).
jkdir	equ $d2
jkage	equ $d4
jkwait	equ $d6
jksub	equ $d8
jkparm	equ $da
clock	equ $e0		; 6 BCD bytes: year, month, day, hour, minute, second
STACK	equ $ff

TICK	equ 10000	; output compare period: 10 ms at 1 MHz
FIREGAP	equ 175		; fire button monitoring: eight samples per byte sent on the serial line

; Samples the mouse phases (port 4 low nibble) and counts any step; A, B and X are lost. The
; mouse must be sampled more often than it steps, so this sits between all the short tasks.
	mac SAMPLE
	ldaa P4DATA
	anda #$0f
	cmpa mraw
	beq .same
	jsr mouse_step
.same
	endm

	org $f000
; Power-up: the clock starts at zero.
reset:
	sei
	lds #STACK
	ldx #clock
clear_clock:
	clr 0,x
	inx
	cpx #clock+6
	bne clear_clock
; The RESET command starts here: everything but the clock returns to its power-up state.
restart:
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
	; Self-test: clear the RAM below the clock.
	ldx #rxbuf
clear_ram:
	clr 0,x
	inx
	cpx #clock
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
	; The 10 ms tick of the clock, from the output compare interrupt.
	ldd FRCH
	addd #TICK
	std OCRH
	ldaa #$08
	staa TCSR
	cli
	ldaa #$f1		; version code after the self-test
	jsr send
	jsr report_held_keys

; Each task is short; the mouse phases are sampled between them so that no step is missed.
main:
	SAMPLE
	ldaa jmode
	cmpa #3
	bcs main_tasks
	jmp monitor_loop
main_tasks:
	jsr poll_commands
	SAMPLE
	jsr poll_transmit
	SAMPLE
	jsr poll_tick
	SAMPLE
	jsr scan_read
	SAMPLE
	jsr scan_compare
	SAMPLE
	jsr scan_read
	SAMPLE
	jsr scan_compare
	SAMPLE
	jsr scan_read
	SAMPLE
	jsr scan_compare
	SAMPLE
	jsr poll_mouse
	SAMPLE
	jsr poll_joystick
	jmp main

; The joystick and fire button monitoring modes do nothing but take commands, keep the clock
; and sample the joysticks.
monitor_loop:
	jsr poll_commands
	jsr poll_transmit
	jsr poll_tick
	ldaa jmode
	cmpa #4
	bne ml_check
	jsr fire_sample
ml_check:
	ldaa jmode
	cmpa #3
	bcc monitor_loop
	jmp main

; Counts the mouse steps between the phases last sampled (mraw) and A, the new ones; samples
; again until the phases stand still. Both phases of an axis changed at once (a step missed, its
; direction unknown) count nothing.
mouse_step:
	ldab mraw
	staa mraw
	aslb
	aslb
	aslb
	aslb
	aba
	staa stepx		; old phases in the high nibble, new in the low
	tab
	ldx #xsteps
	abx
	ldaa 0,x
	beq ms_y
	tab
	clra
	tstb
	bpl ms_x_positive
	coma
ms_x_positive:
	addd mdx
	std mdx
ms_y:
	ldab stepx
	ldx #ysteps
	abx
	ldaa 0,x
	beq ms_again
	tab
	clra
	tstb
	bpl ms_y_positive
	coma
ms_y_positive:
	addd mdy
	std mdy
ms_again:
	ldaa P4DATA
	anda #$0f
	cmpa mraw
	bne mouse_step
	rts

; Output compare: one 10 ms tick.
oc_interrupt:
	ldaa TCSR		; the status read arms the flag clearing
	ldd OCRH
	addd #TICK
	std OCRH		; clears OCF
	inc tickpend
	rti

; ---------------------------------------------------------------------------------------------
; Transmit ring

; Queues A for sending; waits for room while output runs, drops the byte while paused. The mouse
; is sampled while waiting, so that long replies do not make it miss steps.
send:
	pshb
	pshx
	psha
	SAMPLE
	pula
	psha
send_retry:
	ldab txhead
	incb
	andb #3
	cmpb txtail
	bne send_room
	tst paused
	bne send_done
	jsr poll_transmit
	SAMPLE
	pula
	psha
	bra send_retry
send_room:
	ldx #txbuf
	pula
	psha
	pshb
	ldab txhead
	abx
	staa 0,x
	pulb
	stab txhead
send_done:
	SAMPLE
	pula
	pulx
	pulb
	rts

; Sends A then A with bit 7 set: a key's make and break codes.
send_key_pair:
	jsr send
	oraa #$80
	jsr send
	anda #$7f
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
	andb #3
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
	stab stepy
	ldx #rxbuf
	ldab rxhead
	abx
	ldaa stepy
	staa 0,x
	incb
	andb #7
	stab rxhead
sci_done:
	rti

; Takes one received byte, if any.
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
	jmp parse_byte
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
	beq pb_ignore
	ldab 0,x		; parameter bytes
	beq pb_execute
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
	jsr find_command
	ldab cmdlen
	decb
	cmpb 0,x		; all the parameter bytes in
	bne pb_ignore
	clr cmdlen
pb_execute:
	ldx 1,x
	jmp 0,x

; X = the command table entry of cmdbuf with Z clear, or Z set for an unknown command. Status
; inquiries are not taken in the monitoring modes.
find_command:
	ldaa cmdbuf
	cmpa #$23
	bcs fc_low
	suba #$80
	bcs fc_none
	cmpa #$1b
	bcc fc_none
	cmpa #7
	bcs fc_high
	ldab jmode
	cmpb #3
	bcc fc_none
fc_high:
	ldx #commands_high
	bra fc_entry
fc_low:
	ldx #commands_low
fc_entry:
	tab
	aslb
	aba
	tab			; three bytes an entry
	abx
	ldd 1,x			; the handler, 0 for none
	rts
fc_none:
	clra
	rts

; Entries by command byte 0x00-0x22 and 0x80-0x9A: parameter bytes, handler (0: ignored).
	mac CMD
	.byte {1}
	.word {2}
	endm
commands_low:
	CMD 0, 0		; 00
	CMD 0, 0
	CMD 0, 0
	CMD 0, 0
	CMD 0, 0
	CMD 0, 0
	CMD 0, 0
	CMD 1, cmd_button_action	; 07
	CMD 0, cmd_relative
	CMD 4, cmd_absolute
	CMD 2, cmd_keycode
	CMD 2, cmd_threshold
	CMD 2, cmd_scale
	CMD 0, cmd_interrogate_mouse
	CMD 5, cmd_load_position
	CMD 0, cmd_y_bottom
	CMD 0, cmd_y_top		; 10
	CMD 0, cmd_resume
	CMD 0, cmd_disable_mouse
	CMD 0, cmd_pause
	CMD 0, cmd_joystick_events
	CMD 0, cmd_joystick_interrogation
	CMD 0, cmd_interrogate_joystick
	CMD 1, cmd_joystick_monitoring
	CMD 0, cmd_fire_monitoring
	CMD 6, cmd_joystick_keycode
	CMD 0, cmd_disable_joysticks
	CMD 6, cmd_set_clock
	CMD 0, cmd_interrogate_clock
	CMD 0, 0
	CMD 0, 0
	CMD 0, 0
	CMD 3, cmd_memory_load		; 20
	CMD 2, cmd_memory_read
	CMD 2, cmd_execute
commands_high:
	CMD 1, cmd_reset		; 80
	CMD 0, 0
	CMD 0, 0
	CMD 0, 0
	CMD 0, 0
	CMD 0, 0
	CMD 0, 0
	CMD 0, status_button_action	; 87
	CMD 0, status_mouse_mode
	CMD 0, status_mouse_mode
	CMD 0, status_mouse_mode
	CMD 0, status_threshold
	CMD 0, status_scale
	CMD 0, 0
	CMD 0, 0
	CMD 0, status_y_origin
	CMD 0, status_y_origin		; 90
	CMD 0, 0
	CMD 0, status_mouse_enable
	CMD 0, 0
	CMD 0, status_joystick_mode
	CMD 0, status_joystick_mode
	CMD 0, status_joystick_mode
	CMD 0, 0
	CMD 0, 0
	CMD 0, status_joystick_mode
	CMD 0, status_joystick_enable	; 9A

cmd_reset:
	ldaa cmdbuf+1
	cmpa #$01
	bne cr_done
	jmp restart
cr_done:
	rts

cmd_button_action:
	ldaa cmdbuf+1
	staa btnact
	jmp take_buttons

; Mouse mode commands make port 0 a mouse again.
cmd_relative:
	clr mmode
	bra mouse_on

cmd_absolute:
	ldaa #1
	staa mmode
	ldd cmdbuf+1
	std maxx
	ldd cmdbuf+3
	std maxy
	clr absx
	clr absx+1
	clr absy
	clr absy+1
	bra mouse_on

cmd_keycode:
	ldaa #2
	staa mmode
	ldd cmdbuf+1
	staa keydx
	stab keydy
mouse_on:
	ldaa #1
	staa menable
	clr mdx
	clr mdx+1
	clr mdy
	clr mdy+1
; The buttons as they are now count as already reported.
take_buttons:
	jsr read_buttons
	staa mbtn
	staa keybtn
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

; Joystick mode commands: port 0 becomes joystick 0, and both fire buttons belong to the
; joysticks.
cmd_joystick_events:
	clra
	bra joystick_mode

cmd_joystick_interrogation:
	ldaa #1
	bra joystick_mode

cmd_joystick_keycode:
	ldx #0
cjk_copy:
	ldaa cmdbuf+1,x
	staa jkparm,x
	inx
	cpx #6
	bne cjk_copy
	clr jkdir
	clr jkdir+1
	clr keybtn
	ldaa #2
	bra joystick_mode

cmd_joystick_monitoring:
	ldaa cmdbuf+1
	staa jkparm
	ldaa #1
	staa jkwait
	ldaa #3
	bra joystick_mode

cmd_fire_monitoring:
	ldd FRCH
	addd #FIREGAP
	std jkdir
	clr jkage
	ldaa #8
	staa jksub
	ldaa #4
joystick_mode:
	staa jmode
	ldaa #1
	staa jenable
	clr menable
	rts

cmd_disable_joysticks:
	clr jenable
	ldaa jmode
	cmpa #3
	bcs cdj_done
	clr jmode		; out of the monitoring modes
cdj_done:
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

; Each BCD digit that is not 0-9 leaves its digit of the clock unchanged.
cmd_set_clock:
	ldx #0
csc_loop:
	ldaa cmdbuf+1,x
	ldab clock,x
	stab tmp
	tab
	andb #$f0
	cmpb #$a0
	bcs csc_high
	ldab tmp
	andb #$f0
csc_high:
	stab tmp+1
	anda #$0f
	cmpa #$0a
	bcs csc_low
	ldaa tmp
	anda #$0f
csc_low:
	oraa tmp+1
	staa clock,x
	inx
	cpx #6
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

; Joystick mode: 0x14, 0x15, or 0x19 with its six parameters.
status_joystick_mode:
	ldaa #$14
	ldab jmode
	beq status_one
	ldaa #$15
	cmpb #1
	beq status_one
	jsr status_header
	ldaa #$19
	jsr send
	ldx #jkparm
sjm_loop:
	ldaa 0,x
	jsr send
	inx
	cpx #jkparm+6
	bne sjm_loop
	rts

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
; Time: 10 ms ticks from the output compare interrupt drive the clock and the joystick timing.

poll_tick:
	tst tickpend
	bne ptk_tick
	rts
ptk_tick:
	dec tickpend
	jsr clock_tick
	ldaa jmode
	cmpa #2
	bne ptk_monitor
	jmp keycode_tick
ptk_monitor:
	cmpa #3
	bne ptk_done
	jmp monitor_tick
ptk_done:
	rts

; A hundred ticks make a second; seconds, minutes, hours, days, months and years carry in BCD.
clock_tick:
	inc ticks
	ldaa ticks
	cmpa #100
	bne ct_done
	clr ticks
	ldx #clock+5
	ldab #$60		; seconds
	jsr bcd_count
	bcc ct_done
	dex			; minutes
	jsr bcd_count
	bcc ct_done
	dex			; hours
	ldab #$24
	jsr bcd_count
	bcc ct_done
	ldaa clock+2		; days
	jsr bcd_increment
	staa clock+2
	jsr month_length
	cmpa clock+2
	bcc ct_done
	ldaa #1
	staa clock+2
	ldaa clock+1		; months
	jsr bcd_increment
	staa clock+1
	cmpa #$13
	bcs ct_done
	ldaa #1
	staa clock+1
	ldaa clock		; years, 99 to 00
	jsr bcd_increment
	staa clock
ct_done:
	rts

; X = a clock byte, B = its limit: counts it up, and to 0 with C set when it reaches the limit.
bcd_count:
	ldaa 0,x
	jsr bcd_increment
	cba
	bcs bc_store
	clra
	staa 0,x
	sec
	rts
bc_store:
	staa 0,x
	clc
	rts

bcd_increment:
	adda #1
	daa
	rts

; A = the last day (BCD) of the clock's month; February has 29 days in years divisible by 4.
month_length:
	ldab clock+1
	cmpb #$10
	bcs ml_index
	subb #6			; BCD 10-12 as 16-18 less 6
ml_index:
	cmpb #13
	bcc ml_long
	tstb
	beq ml_long
	cmpb #2
	bne ml_table
	ldaa clock		; the year's tens digit times 2 plus its units, modulo 4
	lsra
	lsra
	lsra
	lsra
	asla
	adda clock
	anda #$03
	bne ml_table
	ldaa #$29
	rts
ml_table:
	ldx #month_days-1
	abx
	ldaa 0,x
	rts
ml_long:
	ldaa #$31
	rts

month_days:
	.byte $31, $28, $31, $30, $31, $30, $31, $31, $30, $31, $30, $31

; ---------------------------------------------------------------------------------------------
; Keyboard matrix

; Selects the column to scan, reads its rows into tmp and deselects; port 4 is an output only
; while one of its columns is selected.
scan_read:
	ldab column
	aslb
	ldx #column_select-2
	abx
	ldaa 0,x
	staa P3DATA
	ldab 1,x
	cmpb #$ff
	beq sr_read
	ldaa #$ff
	staa P4DDR
	stab P4DATA
sr_read:
	ldaa P1DATA
	staa tmp
	ldaa #$ff
	staa P3DATA
	staa P4DATA
	clr P4DDR
	rts

; Port 3 and port 4 values selecting columns 1-15.
column_select:
	.byte $fd, $ff, $fb, $ff, $f7, $ff, $ef, $ff, $df, $ff, $bf, $ff, $7f, $ff
	.byte $ff, $fe, $ff, $fd, $ff, $fb, $ff, $f7, $ff, $ef, $ff, $df, $ff, $bf, $ff, $7f

; Reports the keys of the column just read that changed, and moves to the next column.
scan_compare:
	ldx #prevcol-1
	ldab column
	abx
	ldaa 0,x
	eora tmp
	beq scn_next
	staa tmp+1		; rows that changed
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
	jsr scan_read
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

; Phase steps on X and on Y between two port 4 nibbles, indexed by old nibble x 16 + new
; nibble: 0, 1 (up) or -1 (down); 0 also when both phases moved (a step was missed).
xsteps:
	.byte $00, $ff, $01, $00, $00, $ff, $01, $00, $00, $ff, $01, $00, $00, $ff, $01, $00
	.byte $01, $00, $00, $ff, $01, $00, $00, $ff, $01, $00, $00, $ff, $01, $00, $00, $ff
	.byte $ff, $00, $00, $01, $ff, $00, $00, $01, $ff, $00, $00, $01, $ff, $00, $00, $01
	.byte $00, $01, $ff, $00, $00, $01, $ff, $00, $00, $01, $ff, $00, $00, $01, $ff, $00
	.byte $00, $ff, $01, $00, $00, $ff, $01, $00, $00, $ff, $01, $00, $00, $ff, $01, $00
	.byte $01, $00, $00, $ff, $01, $00, $00, $ff, $01, $00, $00, $ff, $01, $00, $00, $ff
	.byte $ff, $00, $00, $01, $ff, $00, $00, $01, $ff, $00, $00, $01, $ff, $00, $00, $01
	.byte $00, $01, $ff, $00, $00, $01, $ff, $00, $00, $01, $ff, $00, $00, $01, $ff, $00
	.byte $00, $ff, $01, $00, $00, $ff, $01, $00, $00, $ff, $01, $00, $00, $ff, $01, $00
	.byte $01, $00, $00, $ff, $01, $00, $00, $ff, $01, $00, $00, $ff, $01, $00, $00, $ff
	.byte $ff, $00, $00, $01, $ff, $00, $00, $01, $ff, $00, $00, $01, $ff, $00, $00, $01
	.byte $00, $01, $ff, $00, $00, $01, $ff, $00, $00, $01, $ff, $00, $00, $01, $ff, $00
	.byte $00, $ff, $01, $00, $00, $ff, $01, $00, $00, $ff, $01, $00, $00, $ff, $01, $00
	.byte $01, $00, $00, $ff, $01, $00, $00, $ff, $01, $00, $00, $ff, $01, $00, $00, $ff
	.byte $ff, $00, $00, $01, $ff, $00, $00, $01, $ff, $00, $00, $01, $ff, $00, $00, $01
	.byte $00, $01, $ff, $00, $00, $01, $ff, $00, $00, $01, $ff, $00, $00, $01, $ff, $00
ysteps:
	.byte $00, $00, $00, $00, $ff, $ff, $ff, $ff, $01, $01, $01, $01, $00, $00, $00, $00
	.byte $00, $00, $00, $00, $ff, $ff, $ff, $ff, $01, $01, $01, $01, $00, $00, $00, $00
	.byte $00, $00, $00, $00, $ff, $ff, $ff, $ff, $01, $01, $01, $01, $00, $00, $00, $00
	.byte $00, $00, $00, $00, $ff, $ff, $ff, $ff, $01, $01, $01, $01, $00, $00, $00, $00
	.byte $01, $01, $01, $01, $00, $00, $00, $00, $00, $00, $00, $00, $ff, $ff, $ff, $ff
	.byte $01, $01, $01, $01, $00, $00, $00, $00, $00, $00, $00, $00, $ff, $ff, $ff, $ff
	.byte $01, $01, $01, $01, $00, $00, $00, $00, $00, $00, $00, $00, $ff, $ff, $ff, $ff
	.byte $01, $01, $01, $01, $00, $00, $00, $00, $00, $00, $00, $00, $ff, $ff, $ff, $ff
	.byte $ff, $ff, $ff, $ff, $00, $00, $00, $00, $00, $00, $00, $00, $01, $01, $01, $01
	.byte $ff, $ff, $ff, $ff, $00, $00, $00, $00, $00, $00, $00, $00, $01, $01, $01, $01
	.byte $ff, $ff, $ff, $ff, $00, $00, $00, $00, $00, $00, $00, $00, $01, $01, $01, $01
	.byte $ff, $ff, $ff, $ff, $00, $00, $00, $00, $00, $00, $00, $00, $01, $01, $01, $01
	.byte $00, $00, $00, $00, $01, $01, $01, $01, $ff, $ff, $ff, $ff, $00, $00, $00, $00
	.byte $00, $00, $00, $00, $01, $01, $01, $01, $ff, $ff, $ff, $ff, $00, $00, $00, $00
	.byte $00, $00, $00, $00, $01, $01, $01, $01, $ff, $ff, $ff, $ff, $00, $00, $00, $00
	.byte $00, $00, $00, $00, $01, $01, $01, $01, $ff, $ff, $ff, $ff, $00, $00, $00, $00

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

; A = joystick 1: bit 7 fire, bits 0-3 up, down, left, right; 1 = pressed. While port 0 is a
; mouse, the fire button is the mouse's right button and not joystick 1's.
read_joystick1:
	ldaa P4DATA
	lsra
	lsra
	lsra
	lsra
	eora #$0f
	tst menable
	bne rj1_done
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
	jsr button_keys
	SAMPLE
	ldaa mmode
	beq pm_relative
	cmpa #1
	bne pm_keycode
	jmp pm_absolute
pm_relative:
	; Relative records go out when nothing else waits, so they follow the motion closely.
	jsr tx_empty
	bne pm_done
	jsr read_buttons
	cmpa mbtn
	beq pm_motion
	ldab btnact		; buttons that act as keys give no record of their own
	bitb #4
	beq pm_report
	staa mbtn
pm_motion:
	ldd mdx
	bne pm_threshold
	ldd mdy
	beq pm_done
pm_threshold:
	SAMPLE
	ldx #mdx
	ldab thrx
	jsr threshold_reached
	bpl pm_report
	SAMPLE
	ldx #mdy
	ldab thry
	jsr threshold_reached
	bmi pm_done
pm_report:
	SAMPLE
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

; Mouse keycode mode: each keydx (keydy) steps give a cursor key's make and break code.
pm_keycode:
	jsr tx_empty
	bne pk_done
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


; Buttons acting as keys (button action bit 2, and always in mouse keycode mode): left 0x74,
; right 0x75, with their break codes.
button_keys:
	ldaa btnact
	bita #4
	bne bk_on
	ldaa mmode
	cmpa #2
	bne bk_done
bk_on:
	jsr read_buttons
	tab
	eorb keybtn
	beq bk_done
	staa keybtn
	bitb #2
	beq bk_right
	psha
	bita #2
	beq bk_left_up
	ldaa #$74
	bra bk_left_send
bk_left_up:
	ldaa #$f4
bk_left_send:
	jsr send
	pula
bk_right:
	bitb #1
	beq bk_done
	bita #1
	beq bk_right_up
	ldaa #$75
	jmp send
bk_right_up:
	ldaa #$f5
	jmp send
bk_done:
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
	ldaa scalex
	staa tmp+3
	ldd mdx
	beq pma_y
	ldx #absx
	jsr abs_move
	std mdx
pma_y:
	SAMPLE
	ldaa scaley
	staa tmp+3
	ldd mdy
	beq pma_done
	tst ybottom
	beq pma_y_move
	jsr negate_d
pma_y_move:
	ldx #absy
	jsr abs_move
	tst ybottom
	beq pma_y_store
	jsr negate_d
pma_y_store:
	std mdy
pma_done:
	rts

negate_d:
	coma
	comb
	addd #1
	rts

; D = signed steps, tmp+3 = scale, X = position (its maximum at 4,x): moves the position by
; the steps times the scale, inside 0..maximum. At most 255 steps are taken; D answers the rest.
abs_move:
	std tmp
	tst tmp+3
	beq am_none		; scale 0: the position stays
	tsta
	bmi am_down
	beq am_up_take
	ldab #255
am_up_take:
	stab tmp+2
	ldaa tmp+3
	mul
	addd 0,x
	bcs am_to_max		; past 65535
	std 0,x
	subd 4,x
	bls am_up_done
am_to_max:
	ldd 4,x
	std 0,x
am_up_done:
	ldd tmp
	subb tmp+2
	sbca #0
	rts
am_down:
	jsr negate_d
	tsta
	beq am_down_take
	ldab #255
am_down_take:
	stab tmp+2
	ldaa tmp+3
	mul
	jsr negate_d
	addd 0,x
	bcc am_to_zero		; below 0
	std 0,x
	bra am_down_done
am_to_zero:
	clr 0,x
	clr 1,x
am_down_done:
	ldd tmp
	addb tmp+2
	adca #0
	rts
am_none:
	clra
	clrb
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


; Joystick reports by mode: events, keycodes (interrogation and monitoring report elsewhere).
poll_joystick:
	tst jenable
	beq pj_done
	ldaa jmode
	beq pj_events
	cmpa #2
	bne pj_done
	jmp keycode_poll
pj_events:
	; Event reporting: 0xFF and joystick 1's state, 0xFE and joystick 0's while port 0 is no mouse.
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

; Joystick keycode mode: joystick 0's directions give cursor keys (a pair at the closure, then
; repeats), the fire buttons 0x74 (joystick 0) and 0x75 (joystick 1).
keycode_poll:
	jsr read_joystick0
	staa tmp
	jsr read_joystick1
	staa tmp+1
	clra
	tst tmp
	bpl kp_fire1
	oraa #1
kp_fire1:
	tst tmp+1
	bpl kp_fire_changes
	oraa #2
kp_fire_changes:
	tab
	eorb keybtn
	beq kp_directions
	staa keybtn
	bitb #1
	beq kp_fire1_key
	pshb
	psha
	ldab #$74
	jsr fire_key
	pula
	pulb
kp_fire1_key:
	bitb #2
	beq kp_directions
	lsra			; joystick 1's bit to bit 0
	ldab #$75
	jsr fire_key
kp_directions:
	ldab tmp
	andb #$0c
	lsrb
	lsrb
	ldx #horizontal_keys
	abx
	ldaa 0,x
	ldx #jkdir
	jsr keycode_closure
	ldab tmp
	andb #$03
	ldx #vertical_keys
	abx
	ldaa 0,x
	ldx #jkdir+1
	jmp keycode_closure

horizontal_keys:
	.byte 0, $4b, $4d, 0
vertical_keys:
	.byte 0, $48, $50, 0

; B = the key, A bit 0 = pressed: sends its make or its break code.
fire_key:
	bita #1
	bne fk_send
	orab #$80
fk_send:
	tba
	jmp send

; X = an axis of the keycode state, A = its cursor key now (0 none): a new closure sends a pair
; at once and starts the repeat timing.
keycode_closure:
	cmpa 0,x
	beq kc_done
	staa 0,x
	tsta
	beq kc_done
	jsr send_key_pair
	clr 2,x
	ldaa #10
	staa 6,x
	jsr keycode_interval
	staa 4,x
kc_done:
	rts

; X = an axis: A = tenths to the next pair, T before the breakpoint R has passed, V after it (and
; always V when R is 0).
keycode_interval:
	ldaa 8,x
	beq ki_velocity
	cmpa 2,x
	bls ki_velocity
	ldaa 10,x
	rts
ki_velocity:
	ldaa 12,x
	rts

; Every 10 ms in keycode mode: the repeats of held cursor keys, counted in tenths.
keycode_tick:
	ldx #jkdir
	jsr kt_axis
	ldx #jkdir+1
kt_axis:
	tst 0,x
	beq kt_done
	dec 6,x
	bne kt_done
	ldaa #10
	staa 6,x
	ldaa 2,x
	inca
	beq kt_aged
	staa 2,x
kt_aged:
	tst 4,x
	beq kt_done
	dec 4,x
	bne kt_done
	ldaa 0,x
	jsr send_key_pair
	jsr keycode_interval
	staa 4,x
kt_done:
	rts

; Every 10 ms in joystick monitoring: each rate ticks, the fire buttons (bit 0 joystick 1, bit 1
; joystick 0) and both sticks (joystick 0 in the high nibble). Paused, nothing is sampled.
monitor_tick:
	dec jkwait
	bne mt_done
	ldaa jkparm
	bne mt_rate
	inca
mt_rate:
	staa jkwait
	tst paused
	bne mt_done
	jsr read_joystick0
	staa tmp
	jsr read_joystick1
	staa tmp+1
	clra
	tst tmp+1
	bpl mt_fire0
	oraa #1
mt_fire0:
	tst tmp
	bpl mt_fire_send
	oraa #2
mt_fire_send:
	jsr send
	ldaa tmp
	asla
	asla
	asla
	asla
	staa tmp+2
	ldaa tmp+1
	anda #$0f
	oraa tmp+2
	jmp send
mt_done:
	rts

; Fire button monitoring: joystick 1's fire button sampled every FIREGAP cycles of the free
; running counter, eight samples a byte, the first in bit 7. Paused, nothing is sampled.
fire_sample:
	tst paused
	beq fs_run
	ldd FRCH
	std jkdir
	rts
fs_run:
	ldd FRCH
	subd jkdir
	bmi fs_done
	ldd jkdir
	addd #FIREGAP
	std jkdir
	ldaa P2DATA
	coma
	lsra
	lsra
	lsra			; C = the button pressed
	rol jkage
	dec jksub
	bne fs_done
	ldaa #8
	staa jksub
	ldaa jkage
	jmp send
fs_done:
	rts

unused_interrupt:
	rti

	org $ffee
	.word unused_interrupt	; TRAP
	.word sci_interrupt	; SCI
	.word unused_interrupt	; timer overflow
	.word oc_interrupt	; output compare
	.word unused_interrupt	; input capture
	.word unused_interrupt	; IRQ1
	.word unused_interrupt	; SWI
	.word unused_interrupt	; NMI
	.word reset		; reset

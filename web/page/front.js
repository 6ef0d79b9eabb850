// The page's side of the PC: it puts the bands of the picture that changed on the canvas when
// the PC gives the browser its thread back (while the picture moves, at most at 60 Hz; a
// still picture costs nothing), plays the FM card's samples through WebAudio, sends the keys
// it takes to the PC and, when the program ends, shows how (and hands the form's file over as
// a download). Loaded before the program's script, which finds its settings in Module.
(function () {
  'use strict';
  var program = document.body.getAttribute('data-program') || 'intro';
  var canvas = document.getElementById('screen');
  // Desynchronized: a band put goes to the screen without waiting for the page's next
  // rendering, which costs the compositor far less for each picture (where the browser knows
  // the hint; others ignore it).
  var context2d = canvas.getContext('2d', {alpha: false, desynchronized: true});
  var status = document.getElementById('status');
  var frame = null;  // where the PC's latest picture lies: its RGBA pixels in the program's memory
  var image = null;  // an ImageData over those pixels (or, once the program has ended, a copy)
  var bands = [];    // x, y, width, height of what changed since the canvas was last drawn
  var framesDrawn = 0, dotsPut = 0, drawMs = 0, firstFrameAt = 0;
  var started = performance.now();
  // While the picture moves, the bands are put at most at a screen's 60 Hz: of the PC's 70
  // frames a second, one that comes more than half a screen's frame before its turn waits for
  // the next, as on a 60 Hz screen one in seven is never seen.
  var drawGap = 1000 / 60, drawDue = 0;

  // Puts the bands that changed since the last drawing, if any; `moving`, not before the
  // picture's turn.
  function drawLatest(moving) {
    if (!frame || bands.length === 0) return;
    var now = performance.now();
    if (moving) {
      if (now < drawDue - drawGap / 2) return;
      drawDue = Math.max(drawDue + drawGap, now - drawGap);
    }
    if (canvas.width !== frame.width || canvas.height !== frame.height) {
      canvas.width = frame.width;
      canvas.height = frame.height;
    }
    if (!frame.kept && (!image || image.data.buffer !== Module.HEAPU8.buffer ||
                        image.data.byteOffset !== frame.at || image.width !== frame.width ||
                        image.height !== frame.height)) {
      image = new ImageData(new Uint8ClampedArray(Module.HEAPU8.buffer, frame.at,
                                                  frame.width * frame.height * 4),
                            frame.width, frame.height);
    }
    var began = performance.now();
    for (var i = 0; i < bands.length; i += 4) {
      context2d.putImageData(image, 0, 0, bands[i], bands[i + 1], bands[i + 2], bands[i + 3]);
      dotsPut += bands[i + 2] * bands[i + 3];
    }
    bands = [];
    drawMs += performance.now() - began;
    if (framesDrawn++ === 0) firstFrameAt = performance.now() - started;
  }

  // The card makes 16-bit mono samples at its own rate; the player resamples them to the
  // context's. An AudioWorklet plays them off the page's thread, asking for the next block
  // when what it holds runs low (the samples wait on the page until then); a ScriptProcessor
  // where the browser has none (or will not load one from this page).
  var workletSource =
      'class QzxPlayer extends AudioWorkletProcessor {' +
      ' constructor(o) { super(); this.step = o.processorOptions.step; this.chunks = [];' +
      '  this.low = o.processorOptions.low; this.asked = false;' +
      '  this.at = 0; this.count = 0; this.sinceReport = 0; this.dry = 0;' +
      '  this.port.onmessage = (e) => { this.chunks.push(e.data); this.count += e.data.length;' +
      '   this.asked = false; this.fed = true; }; }' +
      ' process(inputs, outputs) { var out = outputs[0][0];' +
      '  for (var i = 0; i < out.length; ++i) { var c = this.chunks[0];' +
      '   if (!c) { out[i] = 0; if (this.fed) ++this.dry; continue; }' +
      '   out[i] = c[Math.floor(this.at)] / 32768;' +
      '   this.at += this.step; while (this.chunks[0] && this.at >= this.chunks[0].length) {' +
      '    this.at -= this.chunks[0].length; this.count -= this.chunks[0].length;' +
      '    this.chunks.shift(); } }' +
      '  var left = this.count - Math.floor(this.at);' +
      '  if (!this.asked && left < this.low) { this.asked = true; this.sinceReport = 0;' +
      '   this.port.postMessage({left: left, more: true, dry: this.dry}); }' +
      '  else if (++this.sinceReport >= 8) { this.sinceReport = 0;' +
      '   this.port.postMessage({left: left, more: false, dry: this.dry}); }' +
      '  return true; } }' +
      'registerProcessor("qzx-player", QzxPlayer);';

  var audio = {
    rate: 0, context: null, node: null, worklet: false,
    chunks: [], at: 0, count: 0,  // the ScriptProcessor's queue
    reported: 0, reportedAt: 0, posted: 0,
    waiting: [], waitingCount: 0,  // the worklet's next block, until it asks
    asked: false,  // the worklet has asked for a block and none was waiting
    blocks: 0,     // blocks handed to the worklet
    handed: 0,     // samples handed to it
    asks: 0, wants: 0,  // frames the card was ready to make samples, and made them
    dry: 0,        // the context's samples it played as silence, having nothing
    made: 0,          // samples the card has made for the player
    soundAhead: -1,   // samples queued in front of the first that was not silence
    // Heard: the card makes samples for the player only from here on.
    playing: function () {
      return !!(this.node && this.context && this.context.state === 'running');
    },
    open: function (rate) { this.rate = rate; return 1; },
    // What the player takes at a time, in the card's samples: a worklet 128 of the context's,
    // a ScriptProcessor its buffer (until the context is made, at 44.1 kHz).
    period: function () {
      var rate = this.context ? this.context.sampleRate : 44100;
      return Math.ceil((this.worklet ? 128 : 2048) * this.rate / rate);
    },
    start: function () {
      if (this.context || !window.AudioContext) return;
      var self = this;
      this.context = new AudioContext();
      var step = this.rate / this.context.sampleRate;
      var fallback = function () {
        if (self.node) return;
        var node = self.context.createScriptProcessor(2048, 0, 1);
        node.onaudioprocess = function (e) {
          var out = e.outputBuffer.getChannelData(0);
          for (var i = 0; i < out.length; ++i) {
            var c = self.chunks[0];
            if (!c) { out[i] = 0; continue; }
            out[i] = c[Math.floor(self.at)] / 32768;
            self.at += step;
            while (self.chunks[0] && self.at >= self.chunks[0].length) {
              self.at -= self.chunks[0].length;
              self.count -= self.chunks[0].length;
              self.chunks.shift();
            }
          }
        };
        node.connect(self.context.destination);
        self.node = node;
      };
      if (this.context.audioWorklet && window.AudioWorkletNode) {
        var url = URL.createObjectURL(new Blob([workletSource], {type: 'text/javascript'}));
        this.context.audioWorklet.addModule(url).then(function () {
          // It asks for more with 1024 of the context's samples left (21 ms at 48 kHz), the
          // page's thread answering between two of the PC's frames.
          var node = new AudioWorkletNode(self.context, 'qzx-player',
                                          {numberOfInputs: 0, outputChannelCount: [1],
                                           processorOptions: {step: step, low: 1024 * step}});
          node.port.onmessage = function (e) {
            self.reported = e.data.left;
            self.reportedAt = performance.now();
            self.posted = 0;
            self.dry = e.data.dry;
            if (e.data.more) {
              self.asked = true;
              self.hand();
            }
          };
          node.connect(self.context.destination);
          self.worklet = true;
          self.node = node;
        }).catch(fallback);
      } else {
        fallback();
      }
      this.context.resume();
    },
    queue: function (samples) {
      var copy = new Int16Array(samples);  // the program's memory changes after this call
      if (this.soundAhead < 0) {
        for (var i = 0; i < copy.length; ++i) {
          if (copy[i] !== 0) {
            this.soundAhead = this.queued() + i;
            break;
          }
        }
      }
      if (this.worklet) {
        this.waiting.push(copy);
        this.waitingCount += copy.length;
        // For its first quarter second the worklet takes each piece as it comes, while the
        // speakers' delay is being set; then a block when it asks.
        if (this.asked || this.handed < this.rate / 4) this.hand();
      } else if (this.node) {
        this.chunks.push(copy);
        this.count += copy.length;
      }
    },
    // The samples waiting for the worklet's demand, as one block.
    hand: function () {
      if (this.waitingCount === 0) return;
      var block = this.waiting.length === 1 ? this.waiting[0] : new Int16Array(this.waitingCount);
      if (this.waiting.length > 1) {
        for (var i = 0, at = 0; i < this.waiting.length; at += this.waiting[i++].length) {
          block.set(this.waiting[i], at);
        }
      }
      this.posted += block.length;
      this.handed += block.length;
      this.node.port.postMessage(block, [block.buffer]);  // which leaves `block` empty here
      this.waiting = [];
      this.waitingCount = 0;
      this.asked = false;
      ++this.blocks;
    },
    // Whether the card is to make the next block now: for a worklet, when it and the page hold
    // less than a PC frame (14 ms) above the 21 ms it asks for more at, so that the next
    // frame's end comes before it asks; each piece while the delay is set; a ScriptProcessor
    // at every frame.
    wanted: function () {
      ++this.asks;
      var yes = !this.worklet || this.asked || this.handed < this.rate / 4 ||
                this.queued() < this.rate * 0.036;
      if (yes) ++this.wants;
      return yes;
    },
    queued: function () {
      if (this.worklet) {
        var played = (performance.now() - this.reportedAt) / 1000 * this.rate;
        return Math.max(0, Math.round(this.reported + this.posted - played)) + this.waitingCount;
      }
      return Math.max(0, this.count - Math.floor(this.at));
    },
    close: function () {}
  };

  var page = {
    // The PC's picture has changed in these bands (x, y, width, height each): drawn when the
    // PC next sleeps, so the frames it runs in one wake cost one drawing.
    frame: function (at, width, height, changed) {
      if (frame && (frame.width !== width || frame.height !== height)) bands = [];
      frame = {at: at, width: width, height: height, kept: false};
      bands.push.apply(bands, changed);
      if (bands.length > 64) bands = [0, 0, width, height];
    },
    draw: drawLatest,
    // The program is about to give its memory back: the picture is kept as a copy.
    keepFrame: function () {
      if (!frame || frame.kept) return;
      var end = frame.at + frame.width * frame.height * 4;
      image = new ImageData(new Uint8ClampedArray(Module.HEAPU8.subarray(frame.at, end)),
                            frame.width, frame.height);
      frame.kept = true;
      // The last picture is on the canvas when the program's end is known, not at the next
      // sleep (which comes no more).
      drawLatest();
    },
    bell: function () {},
    audio: audio,
    // For the page's tests and benchmarks.
    state: function () {
      // The PC's side of the picture: frames looked at, frames with a change, milliseconds.
      var costs = !ended && Module.calledRun ? Module._qzx_page_costs() >> 3 : 0;
      return {frames: framesDrawn, dotsPut: dotsPut, drawMs: drawMs,
              shows: costs ? Module.HEAPF64[costs] : 0,
              changedShows: costs ? Module.HEAPF64[costs + 1] : 0,
              showMs: costs ? Module.HEAPF64[costs + 2] : 0,
              sleeps: costs ? Module.HEAPF64[costs + 3] : 0,
              firstFrameMs: firstFrameAt, ended: ended,
              exitCode: exitCode,
              refused: refusal,
              audio: audio.context ? audio.context.state : 'none',
              samplesMade: audio.made, blocks: audio.blocks, asks: audio.asks,
              wants: audio.wants, dry: audio.dry,
              queuedMs: audio.rate ? audio.queued() * 1000 / audio.rate : 0,
              soundAheadMs: audio.soundAhead < 0 ? -1 : audio.soundAhead * 1000 / audio.rate,
              player: audio.worklet ? 'worklet' : (audio.node ? 'script' : 'none')};
    }
  };

  var ended = false, exitCode = null;
  function modifiers(e) {
    var altGr = e.getModifierState && e.getModifierState('AltGraph');
    return (e.shiftKey ? 1 : 0) | (e.ctrlKey && !altGr ? 2 : 0) | (e.altKey && !altGr ? 4 : 0);
  }
  function running() { return !ended && !refusal && Module.calledRun; }
  // A PC that sleeps longer while its picture stands still is woken by each key.
  function wake() { if (page.wake) page.wake(); }
  function sendKey(code, down, mods, text) {
    Module.ccall('qzx_page_key', null, ['string', 'number', 'number', 'number', 'string'],
                 [code, down ? 1 : 0, 0, mods, text]);
    wake();
  }
  function key(e, down) {
    if (e.metaKey || !running()) return;
    // In the text field a key that types is left to it: its input event types the text.
    if (e.target === typing && [...e.key].length === 1 && !e.ctrlKey && !e.altKey) return;
    e.preventDefault();
    if (down) audio.start();  // browsers start sound on a gesture only
    var text = down && [...e.key].length === 1 ? e.key : '';
    Module.ccall('qzx_page_key', null, ['string', 'number', 'number', 'number', 'string'],
                 [e.code, down ? 1 : 0, e.key === 'Dead' ? 1 : 0, modifiers(e), text]);
    wake();
  }
  document.addEventListener('keydown', function (e) { key(e, true); });
  document.addEventListener('keyup', function (e) { key(e, false); });
  canvas.addEventListener('mousedown', function () { audio.start(); });

  // Phones and tablets. A tap on the picture is Enter for the intro; for the form it opens the
  // on-screen keyboard on a text field kept out of sight, whose text goes to the PC as the
  // keys that type it, and the row of buttons gives Esc and Ctrl+Break.
  var typing = document.getElementById('typing');
  function touched() { document.body.classList.add('touched'); }
  canvas.addEventListener('touchstart', function (e) {
    touched();
    e.preventDefault();  // no mouse events after it, no zoom
    if (!running()) return;
    if (typing) {
      typing.focus();
    } else {
      sendKey('Enter', true, 0, '');
    }
  }, {passive: false});
  canvas.addEventListener('touchend', function (e) {
    e.preventDefault();
    audio.start();  // browsers start sound when a touch ends, not when it begins
    if (!typing && running()) sendKey('Enter', false, 0, '');
  }, {passive: false});
  function typeText(text) {
    if (text && running()) {
      Module.ccall('qzx_page_text', null, ['string'], [text]);
      wake();
    }
  }
  function tapKey(code, mods) {
    if (!running()) return;
    sendKey(code, true, mods, '');
    sendKey(code, false, mods, '');
  }
  // The field holds two spaces before what is typed, so that an on-screen keyboard's
  // Backspace has something to take; each change of its text is typed as the Backspaces and
  // characters that make it. While a word is composed, what is composed is typed as it grows.
  var kept = '  ', before = kept;
  function resetTyping() {
    typing.value = before = kept;
    typing.setSelectionRange(kept.length, kept.length);
  }
  if (typing) {
    resetTyping();
    typing.addEventListener('focus', resetTyping);
    typing.addEventListener('input', function (e) {
      var now = typing.value, same = 0;
      while (same < before.length && same < now.length && before[same] === now[same]) ++same;
      for (var i = same; i < before.length; ++i) tapKey('Backspace', 0);
      typeText(now.slice(same));
      before = now;
      if (!e.isComposing) resetTyping();
    });
    typing.addEventListener('compositionend', resetTyping);
  }
  var buttons = document.querySelectorAll('#touch-keys button');
  function button(e) {
    e.preventDefault();  // the text field keeps the focus, and the keyboard stays open
    audio.start();
    var name = e.currentTarget.getAttribute('data-key');
    if (name === 'Break') {
      tapKey('Pause', 2);
    } else {
      tapKey(name, 0);
    }
  }
  for (var b = 0; b < buttons.length; ++b) {
    buttons[b].addEventListener('touchend', button, {passive: false});
    buttons[b].addEventListener('mousedown', button);
  }

  function download(name, bytes) {
    var link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
    link.download = name;
    link.textContent = 'Save ' + name + ' again';
    status.appendChild(document.createTextNode(' '));
    status.appendChild(link);
    link.click();
  }

  // The intro's payload or the form, as `mkintro web` or `mkapply web` wrote it beside the page
  // (intro.payload.js or apply.form.js, loaded before this script). A page made for one shows
  // no other: without a whole one it starts no PC and says why. The page built with the
  // program runs its own without one.
  var payloadScript = program === 'apply' ? 'apply.form.js' : 'intro.payload.js';
  var payloadName = program === 'apply' ? 'QZX_FORM' : 'QZX_PAYLOAD';
  var payloadBytes = null, refusal = '';
  if (program === 'intro' || program === 'apply') (function () {
    var text = window[payloadName];
    var required = document.body.getAttribute('data-payload') === 'required';
    if (text === undefined && window.QZX_PAYLOAD_MISSING) {
      if (required) refusal = payloadScript + ' is missing';
    } else if (text === undefined) {
      refusal = payloadScript + ' sets no ' + payloadName + ' (is it cut short?)';
    } else if (typeof text !== 'string' || text === '') {
      refusal = payloadScript + ' gives an empty ' + payloadName;
    } else {
      try {
        payloadBytes = Uint8Array.from(atob(text), function (c) { return c.charCodeAt(0); });
      } catch (e) {
        refusal = payloadScript + ': ' + payloadName + ' is not base64';
      }
    }
  })();

  // The program's module: fetched beside its script over HTTP; from file://, where a page may
  // fetch nothing, the same bytes from a script that sets QZX_WASM, written in right here so
  // that it runs before the program's script.
  var fromFile = location.protocol === 'file:';
  if (fromFile) document.write('<script src="' + program + '-page.wasm.js"><\/script>');

  window.Module = {
    qzxPage: page,
    noInitialRun: refusal !== '',
    preRun: [function () {
      // DOSPC_ settings in the page's address (?DOSPC_TRACE=/trace.txt), for tests: any file
      // they name is in the page's own memory.
      new URLSearchParams(location.search).forEach(function (value, name) {
        if (name.indexOf('DOSPC_') === 0) ENV[name] = value;
      });
      if (ENV.DOSPC_SNAPSHOTS) FS.mkdirTree(ENV.DOSPC_SNAPSHOTS);
      if (payloadBytes) {
        var file = program === 'apply' ? '/apply.form' : '/intro.payload';
        FS.writeFile(file, payloadBytes);
        ENV.DOSPC_PAYLOAD = file;
      }
    }],
    print: function (text) { console.log(text); },
    printErr: function (text) { console.warn(text); },
    onExit: function (code) { page.ended(code); }
  };
  if (fromFile) {
    Object.defineProperty(window.Module, 'wasmBinary', {
      get: function () {
        if (typeof QZX_WASM !== 'string') return undefined;
        return Uint8Array.from(atob(QZX_WASM), function (c) { return c.charCodeAt(0); });
      }
    });
  }

  // The program's exit() ends its script with an ExitStatus, which is no fault of the page.
  window.addEventListener('unhandledrejection', function (e) {
    if (e.reason && e.reason.name === 'ExitStatus') e.preventDefault();
  });

  // Why the page shows no intro or form, in its status line.
  page.refused = function (reason) {
    refusal = reason.indexOf(payloadScript) === 0 ? reason : payloadScript + ': ' + reason;
    status.textContent = 'No ' + (program === 'apply' ? 'form' : 'intro') + ' to show: ' +
                         refusal + '.';
  };
  if (refusal) page.refused(refusal);

  page.ended = function (code) {
    if (ended) return;
    ended = true;
    exitCode = code;
    if (refusal) return;
    status.textContent = program + ' has ended' + (code ? ' (exit code ' + code + ')' : '') +
                         '.';
    if (program === 'apply') {
      var name = window.QZX_FORM_FILE || 'QZX.APP';  // the file the page's form writes
      try {
        download(name, FS.readFile(name));
      } catch (e) {
        status.textContent += ' No ' + name + ' was written.';
      }
    }
  };
})();

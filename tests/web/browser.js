// Drives the pages in headless Chromium over the DevTools protocol (on a pipe, so nothing
// listens on the network but the pages' own static server on loopback). Both are started here
// and ended by their process ids.
//   node browser.js PAGE_DIR OUT_DIR STEPS.json
// STEPS.json lists what to do; each step's result is written as OUT_DIR/NAME.* and one JSON
// line per step goes to standard output.
'use strict';
const {spawn} = require('child_process');
const fs = require('fs');
const path = require('path');

const [pageDir, outDir, stepsFile] = process.argv.slice(2);
const steps = JSON.parse(fs.readFileSync(stepsFile, 'utf8'));
const children = [];
function endChildren() {
  for (const child of children) {
    try { process.kill(child.pid, 'SIGTERM'); } catch (e) {}
  }
}
process.on('exit', endChildren);

function startServer() {
  return new Promise((resolve, reject) => {
    const server = spawn('python3', ['-u', '-m', 'http.server', '--bind', '127.0.0.1', '0'],
                         {cwd: pageDir, stdio: ['ignore', 'pipe', 'ignore']});
    children.push(server);
    let text = '';
    server.stdout.on('data', (d) => {
      text += d;
      const m = /port (\d+)/.exec(text);
      if (m) resolve(Number(m[1]));
    });
    server.on('exit', () => reject(new Error('the static server ended')));
  });
}

function startBrowser(profile) {
  const browser = spawn('chromium', [
    '--headless=new', '--remote-debugging-pipe', '--no-sandbox', '--disable-gpu',
    '--no-first-run', '--no-default-browser-check', '--user-data-dir=' + profile,
    '--window-size=1000,800', 'about:blank'], {stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe']});
  children.push(browser);
  const toBrowser = browser.stdio[3], fromBrowser = browser.stdio[4];
  let id = 0, buffer = Buffer.alloc(0);
  const waiting = new Map(), listeners = [];
  let ended = null;
  // A browser that ends (or closes its pipe before answering Browser.close) answers nothing
  // more: every call waiting on it fails rather than waits for ever.
  const endAll = (why) => {
    ended = ended || new Error(why);
    for (const {reject} of waiting.values()) reject(ended);
    waiting.clear();
  };
  browser.on('exit', (code, signal) => endAll('chromium ended (' + (signal || code) + ')'));
  fromBrowser.on('close', () => endAll('chromium closed its pipe'));
  toBrowser.on('error', (e) => endAll('chromium takes no more calls: ' + e.message));
  fromBrowser.on('data', (chunk) => {
    buffer = Buffer.concat([buffer, chunk]);
    let end;
    while ((end = buffer.indexOf(0)) >= 0) {
      const message = JSON.parse(buffer.subarray(0, end).toString('utf8'));
      buffer = buffer.subarray(end + 1);
      if (message.id && waiting.has(message.id)) {
        const {resolve, reject} = waiting.get(message.id);
        waiting.delete(message.id);
        if (message.error) reject(new Error(JSON.stringify(message.error)));
        else resolve(message.result);
      } else {
        for (const l of listeners) l(message);
      }
    }
  });
  return {
    send(method, params = {}, sessionId) {
      if (ended) return Promise.reject(ended);
      const message = {id: ++id, method, params};
      if (sessionId) message.sessionId = sessionId;
      toBrowser.write(JSON.stringify(message) + '\0');
      return new Promise((resolve, reject) => waiting.set(message.id, {resolve, reject}));
    },
    on(listener) { listeners.push(listener); },
  };
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The code a key of the form's key stream has on a US keyboard.
function keyOf(ch) {
  if (ch === '\r') return {code: 'Enter', key: 'Enter', text: '\r', vk: 13};
  if (ch === ' ') return {code: 'Space', key: ' ', text: ' ', vk: 32};
  if (/[a-z]/i.test(ch)) {
    return {code: 'Key' + ch.toUpperCase(), key: ch, text: ch, vk: ch.toUpperCase().charCodeAt(0),
            shift: ch !== ch.toLowerCase()};
  }
  if (/[0-9]/.test(ch)) return {code: 'Digit' + ch, key: ch, text: ch, vk: ch.charCodeAt(0)};
  throw new Error('no key for ' + JSON.stringify(ch));
}

// 03h is Ctrl+C, as in a key stream.
function keyOrBreak(ch) {
  return ch === '\x03' ? {code: 'KeyC', key: 'c', vk: 67, ctrl: true} : keyOf(ch);
}

async function main() {
  const port = await startServer();
  const profile = fs.mkdtempSync(path.join(outDir, 'profile-'));
  const cdp = startBrowser(profile);
  const {targetId} = await cdp.send('Target.createTarget', {url: 'about:blank'});
  const {sessionId} = await cdp.send('Target.attachToTarget', {targetId, flatten: true});
  const page = (method, params) => cdp.send(method, params, sessionId);
  cdp.on((m) => {  // the page's console and its uncaught errors, for the test's log
    if (m.method === 'Runtime.consoleAPICalled') {
      console.error('console: ' + m.params.args.map((a) => a.value).join(' '));
    } else if (m.method === 'Runtime.exceptionThrown') {
      console.error('page error: ' + JSON.stringify(m.params.exceptionDetails));
    }
  });
  await page('Page.enable');
  await page('Runtime.enable');
  await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: outDir});
  const evaluate = async (expression) => {
    const r = await page('Runtime.evaluate', {expression, returnByValue: true, awaitPromise: true});
    if (r.exceptionDetails) throw new Error(JSON.stringify(r.exceptionDetails));
    return r.result.value;
  };
  const press = async (k, type) => {
    await page('Input.dispatchKeyEvent', {
      type, code: k.code, key: k.key, text: type === 'keyDown' ? k.text : undefined,
      windowsVirtualKeyCode: k.vk, modifiers: (k.shift ? 8 : 0) | (k.ctrl ? 2 : 0)});
  };
  // A finger on the middle of an element.
  const tapOn = async (selector) => {
    const box = await evaluate(`(() => { const r = document.querySelector(${JSON.stringify(selector)})
        .getBoundingClientRect(); return {x: r.x + r.width / 2, y: r.y + r.height / 2}; })()`);
    await page('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [box]});
    await page('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
  };
  const canvasBytes = () => evaluate(`(() => {
      const c = document.getElementById('screen');
      const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let s = ''; for (let i = 0; i < d.length; i += 8192)
        s += String.fromCharCode.apply(null, d.subarray(i, i + 8192));
      return {width: c.width, height: c.height, rgba: btoa(s)}; })()`);
  for (const step of steps) {
    const result = {step: step.name};
    const started = Date.now();
    if (step.phone) {  // a touch phone: 390x844 CSS pixels, touch events, no mouse or keyboard
      await page('Emulation.setDeviceMetricsOverride',
                 {width: 390, height: 844, deviceScaleFactor: 3, mobile: true});
      await page('Emulation.setTouchEmulationEnabled', {enabled: true, maxTouchPoints: 5});
    }
    if (step.open) {
      const url = step.open.startsWith("file://") ? step.open : `http://127.0.0.1:${port}/${step.open}`;
      await page("Page.navigate", {url});
      do {  // until the program has started
        await sleep(100);
      } while (!(await evaluate('!!(window.Module && Module.calledRun)')) &&
               Date.now() - started < (step.timeoutMs || 60000));
    }
    if (step.waitFor) {  // until an expression holds
      do {
        result.held = await evaluate(step.waitFor);
        if (result.held) break;
        await sleep(100);
      } while (Date.now() - started < (step.timeoutMs || 60000));
    }
    if (step.eval) result.value = await evaluate(step.eval);
    // Typed a unit at a time, each once the program has started its next wait for a key or a
    // line (a new file in the page's DOSPC_SNAPSHOTS folder), as a key stream waits for it.
    if (step.units) {
      let seen = 0;
      for (const unit of step.units) {
        const unitStarted = Date.now();
        let count;
        do {
          count = await evaluate(`(() => { try {
              return FS.readdir(${JSON.stringify(step.syncDir)}).length - 2;
            } catch (e) { return 0; } })()`);
          if (count > seen) break;
          await sleep(50);
        } while (Date.now() - unitStarted < (step.timeoutMs || 60000));
        if (count <= seen) throw new Error('the program never waited for ' + JSON.stringify(unit));
        seen = count;
        if (step.insertText) {  // as an on-screen keyboard types: a tap, then text
          if (!(await evaluate("document.activeElement === document.getElementById('typing')"))) {
            await tapOn('#screen');
          }
          const [text, breaks] = unit.split('\x03');
          if (text) await page('Input.insertText', {text: text.replace(/\r/g, '\n')});
          if (breaks !== undefined) await tapOn('#touch-keys button[data-key=Break]');
          continue;
        }
        for (const ch of unit) {
          await press(keyOrBreak(ch), 'keyDown');
          await press(keyOrBreak(ch), 'keyUp');
          await sleep(step.gapMs || 30);
        }
      }
    }
    if (step.click || step.tap) {  // on the middle of the canvas, with the mouse or a finger
      const box = await evaluate(`(() => { const r = document.getElementById('screen')
          .getBoundingClientRect(); return {x: r.x + r.width / 2, y: r.y + r.height / 2}; })()`);
      for (let i = 0; i < (step.times || 1); ++i) {
        if (step.untilEnd && (await evaluate('Module.qzxPage.state().ended'))) break;
        if (step.tap) {
          await tapOn('#screen');
        } else {
          for (const type of ['mousePressed', 'mouseReleased']) {
            await page('Input.dispatchMouseEvent',
                       {type, x: box.x, y: box.y, button: 'left', clickCount: 1});
          }
        }
        await sleep(step.gapMs || 100);
      }
    }
    if (step.keys) {
      for (const ch of step.keys) {
        const k = keyOrBreak(ch);
        await press(k, 'keyDown');
        await sleep(step.holdMs || 40);
        await press(k, 'keyUp');
        await sleep(step.gapMs || 60);
      }
    }
    if (step.waitCanvas) {  // until the canvas shows these pixels (RGBA, a file)
      const want = fs.readFileSync(step.waitCanvas);
      let got;
      do {
        got = await canvasBytes();
        if (Buffer.from(got.rgba, 'base64').equals(want)) break;
        await sleep(250);
      } while (Date.now() - started < (step.timeoutMs || 60000));
      result.matched = Buffer.from(got.rgba, 'base64').equals(want);
      fs.writeFileSync(path.join(outDir, step.name + '.rgba'), Buffer.from(got.rgba, 'base64'));
      result.width = got.width;
      result.height = got.height;
    }
    if (step.waitEnd) {
      let state;
      do {
        state = await evaluate('Module.qzxPage.state()');
        if (state.ended) break;
        await sleep(250);
      } while (Date.now() - started < (step.timeoutMs || 60000));
      const last = await canvasBytes();
      fs.writeFileSync(path.join(outDir, step.name + '.rgba'), Buffer.from(last.rgba, 'base64'));
    }
    if (step.waitFile) {
      const file = path.join(outDir, step.waitFile);
      while (!fs.existsSync(file) && Date.now() - started < (step.timeoutMs || 30000)) {
        await sleep(250);
      }
      result.file = fs.existsSync(file);
    }
    if (step.sampleMs) {  // the page's CPU time over a while, from the browser's metrics
      await page('Performance.enable');
      const metric = async () => (await page('Performance.getMetrics')).metrics;
      const take = (m, n) => m.find((x) => x.name === n).value;
      const before = await metric();
      console.log(JSON.stringify({step: step.name, sampling: step.sampleMs}));  // for benchmarks
      await sleep(step.sampleMs);
      const after = await metric();
      result.taskSeconds = take(after, 'TaskDuration') - take(before, 'TaskDuration');
      result.scriptSeconds = take(after, 'ScriptDuration') - take(before, 'ScriptDuration');
    }
    if (step.profileMs) {  // the page's script sampled: OUT_DIR/NAME.cpuprofile, and the top
      await page('Profiler.enable');  // of its self time by function
      await page('Profiler.setSamplingInterval', {interval: 100});
      await page('Profiler.start');
      await sleep(step.profileMs);
      const {profile} = await page('Profiler.stop');
      fs.writeFileSync(path.join(outDir, step.name + '.cpuprofile'), JSON.stringify(profile));
      const dt = profile.timeDeltas, self = new Map(), byId = new Map();
      for (const n of profile.nodes) byId.set(n.id, n);
      for (let i = 0; i < profile.samples.length; ++i) {
        const f = byId.get(profile.samples[i]).callFrame;
        const key = (f.functionName || '(anonymous)') + ' ' + f.url.split('/').pop() + ':' +
                    f.lineNumber;
        self.set(key, (self.get(key) || 0) + (dt[i] || 0));
      }
      result.value = [...self].sort((a, b) => b[1] - a[1]).slice(0, 25)
          .map(([k, us]) => (us / step.profileMs / 10).toFixed(2) + '% ' + k);
    }
    if (step.screenshot) {  // the page as it looks, as OUT_DIR/NAME.png
      const {data} = await page('Page.captureScreenshot', {format: 'png'});
      fs.writeFileSync(path.join(outDir, step.name + '.png'), Buffer.from(data, 'base64'));
    }
    result.state = await evaluate('window.Module && Module.qzxPage ? Module.qzxPage.state() : null');
    console.log(JSON.stringify(result));
  }
  await cdp.send('Browser.close').catch(() => {});
}

main().then(() => { endChildren(); process.exit(0); },
            (e) => { console.error(String(e && e.stack || e)); endChildren(); process.exit(1); });

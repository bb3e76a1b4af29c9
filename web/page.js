'use strict';
// The page is the show's setup dialog: the title, a resolution among the 16:9
// sizes that fit, Fullscreen, "Demo" (which also lets the page start sound) and
// "Die". The show hands the panel back when it ends: by itself, on Escape, or
// when the page leaves fullscreen. With ?still=T&from=F&fps=N&size=WxH the page
// instead shows that one frame of the show, silently, and says "still ready" in
// its title (without from, the frame is drawn after its warm-up alone). With
// ?live (or ?live=HOST:PORT) the show is linked to the GNU Rocket editor's
// WebSocket once Demo is pressed (this machine's, port 1339, by default); the
// editor's Remote Export offers the tracks as a download.
(function () {
    const $ = (id) => document.getElementById(id);
    const panel = $('panel'), stage = $('stage'), canvas = $('canvas'), status = $('status');
    const params = new URLSearchParams(location.search);
    const still = params.get('still');
    const live = params.get('live'); // null: the show alone
    const times = (window.kovraTimes = {});
    let lastError = '';
    let running = false;
    // A lost WebGL context draws nothing more: the page says so instead of
    // going on over a black canvas.
    let contextLost = false;
    const lostText = 'the browser took the WebGL context away (the picture may be too large for its GPU, or the ' +
                     'GPU was reset); reload the page to try again';
    canvas.addEventListener('webglcontextlost', () => {
        contextLost = true;
        lastError = lostText;
        if (running)
            Module._kovraEndShow();
        if (still !== null && document.title.startsWith('still ')) {
            say(lostText);
            document.title = 'still failed';
        }
    });
    function lost() {
        const gl = canvas.getContext('webgl2');
        if (contextLost || (gl && gl.isContextLost())) {
            contextLost = true;
            lastError = lostText;
        }
        return contextLost;
    }

    function say(text) {
        const message = $('message');
        message.textContent = text;
        message.hidden = false;
        panel.hidden = true;
        stage.classList.remove('showing');
    }

    // What stops the show here, in words; null when nothing does.
    function obstacle() {
        const probe = document.createElement('canvas').getContext('webgl2');
        if (!probe)
            return 'Tumblecrew needs WebGL 2, which this browser does not offer or has turned off. ' +
                   'A recent Firefox, Chrome or Safari with hardware acceleration on will show it.';
        const halfFloat = probe.getExtension('EXT_color_buffer_float');
        const lose = probe.getExtension('WEBGL_lose_context');
        if (lose)
            lose.loseContext();
        if (!halfFloat)
            return 'Tumblecrew draws into half-float targets, which the WebGL 2 of this browser cannot ' +
                   '(it lacks EXT_color_buffer_float).';
        if (!window.crossOriginIsolated)
            return 'This page must be served cross-origin isolated (make serve does so); ' +
                   'opened this way the show cannot run its threads.';
        return null;
    }

    // 16:9 sizes (height = width * 9 / 16, rounded down) that fit where the show will be seen.
    const sizes = [[640, 360], [854, 480], [960, 540], [1024, 576], [1280, 720], [1366, 768], [1600, 900],
                   [1920, 1080], [2560, 1440], [3840, 2160]];
    function fillSizes() {
        const select = $('resolution');
        const previous = select.value;
        const ratio = window.devicePixelRatio || 1;
        const full = $('fullscreen').checked;
        const room = full ? [screen.width * ratio, screen.height * ratio] : [innerWidth * ratio, innerHeight * ratio];
        const fitting = sizes.filter(([w, h], i) => i === 0 || (w <= room[0] && h <= room[1]));
        select.replaceChildren(...fitting.map(([w, h]) => new Option(w + ' x ' + h, w + 'x' + h)));
        const wanted = fitting.some(([w, h]) => w + 'x' + h === previous) ? previous : null;
        const standard = fitting.some(([w, h]) => w === 1280) ? '1280x720' : null;
        select.value = wanted || standard || select.options[select.options.length - 1].value;
    }

    function showEnded(failed) {
        failed = lost() || failed;
        running = false;
        stage.classList.remove('showing');
        if (document.fullscreenElement)
            document.exitFullscreen().catch(() => {});
        panel.hidden = false;
        status.textContent = failed ? 'The show stopped: ' + lastError : '';
        $('demo').disabled = contextLost; // nothing can draw again on this canvas
        $('demo').focus();
    }

    function startDemo(event) {
        event.preventDefault();
        if (running)
            return;
        const [width, height] = $('resolution').value.split('x').map(Number);
        panel.hidden = true;
        stage.classList.add('showing');
        status.textContent = '';
        if ($('fullscreen').checked && stage.requestFullscreen)
            stage.requestFullscreen().catch(() => {}); // refused: the show runs in the window
        canvas.focus();
        running = true;
        times.demo = performance.now();
        if (Module.ccall('kovraStartShow', 'number', ['number', 'number', 'string'], [width, height, live]) !== 0) {
            showEnded(true);
            return;
        }
        // This click is what lets the page make sound.
        if (Module.kovraAudio)
            Module.kovraAudio.context.resume();
    }

    document.addEventListener('fullscreenchange', () => {
        if (!document.fullscreenElement && running)
            Module._kovraEndShow();
    });

    function die() {
        running = false;
        window.close(); // a tab the viewer opened stays: say goodbye in it
        say('Tumblecrew has quit. Reload the page to see it again.');
    }

    function renderStill() {
        const size = params.get('size') || '1280x720';
        document.body.classList.add('still');
        stage.style.display = 'block';
        const status = Module.ccall('kovraRenderStill', 'number', ['string', 'string', 'string', 'string'],
                                    [still, params.get('from') || '', params.get('fps') || '60', size]);
        const failed = (why) => {
            say(why);
            document.title = 'still failed';
        };
        if (status !== 0 || lost()) {
            failed(lastError);
            return;
        }
        const [width, height] = size.split('x').map(Number);
        canvas.style.width = width + 'px';
        canvas.style.height = height + 'px';
        // A context lost in the drawing is told a moment later.
        requestAnimationFrame(() => requestAnimationFrame(() => {
            if (lost())
                failed(lastError);
            else
                document.title = 'still ready';
        }));
    }

    // The editor's Remote Export: the page cannot write the show's files, so it offers them.
    function offerFile(name, bytes) {
        const link = document.createElement('a');
        link.href = URL.createObjectURL(new Blob([bytes], { type: 'application/x-tar' }));
        link.download = name;
        document.body.appendChild(link);
        link.click();
        link.remove();
        setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    }

    function logLine(text) {
        if (text.startsWith('ERROR - '))
            lastError = text.slice(8);
        console.log(text);
    }

    const problem = obstacle();
    if (problem) {
        say(problem);
        return;
    }

    // The loader reports its download as "Downloading data... (DONE/TOTAL)" in
    // bytes: shown as megabytes and a bar; other texts as they are.
    function loading(text) {
        const bar = $('loading');
        const bytes = /\((\d+)\/(\d+)\)/.exec(text);
        if (!bytes || Number(bytes[2]) <= 0) {
            status.textContent = text;
            bar.hidden = true;
            return;
        }
        const done = Number(bytes[1]), total = Number(bytes[2]);
        const mb = (n) => (n / 1e6).toFixed(1);
        status.textContent = done >= total ? 'Loaded the show (' + mb(total) + ' MB)'
                                           : 'Loading the show: ' + mb(done) + ' of ' + mb(total) + ' MB';
        bar.max = total;
        bar.value = done;
        bar.hidden = done >= total;
    }

    window.Module = {
        canvas: canvas,
        print: logLine,
        printErr: (text) => console.warn(text),
        kovraPage: {
            showEnded: showEnded,
            offerFile: offerFile,
            // The first frame's moment and a count of frames: what the page is measured by.
            frameDrawn: () => {
                times.frames = (times.frames || 0) + 1;
                times.firstFrame = times.firstFrame || performance.now();
            },
        },
        setStatus: (text) => { if (!still && text) loading(text); },
        onRuntimeInitialized: () => {
            times.ready = performance.now();
            if (still !== null) {
                // Let the page lay out first, so the canvas is there at its size.
                requestAnimationFrame(renderStill);
                return;
            }
            status.textContent = '';
            $('demo').disabled = false;
            $('demo').focus();
        },
    };

    if (still === null) {
        fillSizes();
        $('fullscreen').addEventListener('change', fillSizes);
        addEventListener('resize', fillSizes);
        panel.addEventListener('submit', startDemo);
        $('die').addEventListener('click', die);
        panel.hidden = false;
    }
    const script = document.createElement('script');
    script.src = 'tumblecrew.js';
    script.onerror = () => say('The show could not be loaded from this server.');
    document.body.appendChild(script);
})();

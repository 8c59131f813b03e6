// Starts the page's runs (outside the generated module, which is a factory,
// createMarshook): the demonstration, or the viewer with ?view; the model
// of ?model=NAME, a .3d1 file served beside the page, in place of tour.3d1;
// and a .3d1 file dropped onto the page, which starts the run afresh with
// it. The page says plainly when a file is not a .3d1 model.

(function () {
  'use strict';

  const params = new URLSearchParams(location.search);
  const view = params.has('view');
  const caption = document.getElementById('caption');
  let current = null;  // the running run's window.marshook

  function say(state, title, text) {
    document.body.dataset.state = state;
    document.title = title;
    caption.textContent = text;
  }

  // What the loader would refuse at once: a .3d1 is text that starts with
  // its object count. The loader checks the rest and says where it fails.
  function modelProblem(name, bytes) {
    if (!/\.3d1$/i.test(name)) return `${name} is not a .3d1 model (the name must end in .3d1)`;
    const head = new Uint8Array(bytes, 0, Math.min(bytes.byteLength, 4096));
    if (head.includes(0)) return `${name} is not a .3d1 model: it is not text`;
    const text = new TextDecoder('latin1').decode(head);
    if (!/^\s*[+-]?[0-9]/.test(text)) return `${name} is not a .3d1 model: it does not start with an object count`;
    return null;
  }

  // The name the program opens it by: letters, digits, '.', '_' and '-' only.
  function safeName(name) {
    const plain = name.replace(/[^A-Za-z0-9._-]/g, '_');
    return /^[._-]/.test(plain) ? 'model' + plain : plain;
  }

  function start(model) {
    if (current !== null) current.stop();
    const args = view ? ['--view'] : [];
    if (model) args.push('--model', '/model/' + model.name);
    createMarshook({ arguments: args, marshookRun: { view, model } });
    // The new run's page script has run by now and set it.
    current = window.marshook;
  }

  const named = params.get('model');
  if (named === null) {
    start(null);
  } else if (!/^[A-Za-z0-9][A-Za-z0-9._-]*\.3d1$/.test(named)) {
    say('failed', 'marshook \u2014 no model', `model=${named}: expected the name of a .3d1 file beside the page (letters, digits, '.', '_', '-')`);
  } else {
    fetch(named).then((response) => {
      if (!response.ok) throw new Error(`${named}: not found beside the page (HTTP ${response.status})`);
      return response.arrayBuffer();
    }).then((bytes) => {
      const problem = modelProblem(named, bytes);
      if (problem !== null) throw new Error(problem);
      start({ name: named, bytes });
    }).catch((error) => say('failed', 'marshook \u2014 no model', error.message));
  }

  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    if (event.dataTransfer) event.dataTransfer.dropEffect = 'copy';
  });
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    const file = event.dataTransfer && event.dataTransfer.files[0];
    if (!file) return;
    file.arrayBuffer().then((bytes) => {
      const problem = modelProblem(file.name, bytes);
      if (problem !== null) {
        // The run goes on; the caption says why nothing changed.
        caption.textContent = problem;
        document.body.dataset.dropRefused = problem;
        return;
      }
      delete document.body.dataset.dropRefused;
      start({ name: safeName(file.name), bytes });
    });
  });
})();

// Starts the page's runs (outside the generated module, which is a factory,
// createMarshook): the demonstration, or the viewer with ?view; the model
// of ?model=NAME, a .3d1 file served beside the page, in place of tour.3d1;
// and a .3d1 file dropped onto the page, which starts the run afresh with
// it. A run with a model of one's own replaces the one playing only once its
// first frame is drawn with every file loaded: a file that is no model, or
// one the loader refuses, leaves what was playing and says why.

(function () {
  'use strict';

  const params = new URLSearchParams(location.search);
  const view = params.has('view');
  const status = document.getElementById('status');
  document.body.dataset.mode = view ? 'view' : 'demo';
  // Touch gets the viewer's buttons; a mouse has its keys.
  if (navigator.maxTouchPoints > 0 || matchMedia('(any-pointer: coarse)').matches) document.body.dataset.touch = '';
  let current = null;  // the run on the page: its window.marshook
  let pending = null;  // a run waiting for its first frame

  function say(state, title, text) {
    document.body.dataset.state = state;
    document.title = title;
    status.textContent = text;
  }

  // Nothing changed on the page; the status line says why.
  function refuse(text) {
    document.body.dataset.dropRefused = text;
    if (current === null) say('failed', 'marshook \u2014 no model', text);
    else status.textContent = text;
  }

  // Meshes the importer reads, for a word about it when one is dropped.
  const kMeshSuffix = /\.(obj|stl|ply|gltf|glb|fbx|3ds|dae|off|x|3mf|blend|lwo|lws|ase|ac|ms3d|md2|md3|x3d|ifc)$/i;

  // What the loader would refuse at once: a .3d1 is text that starts with
  // its object count. The loader checks the rest and says where it fails.
  function modelProblem(name, bytes) {
    if (kMeshSuffix.test(name)) {
      const model = name.replace(kMeshSuffix, '.3d1');
      return `${name} is a mesh, not a .3d1 model: marshook-import ${name} ${model} makes one to drop here`;
    }
    if (!/\.3d1$/i.test(name)) {
      return `${name} is not a .3d1 model (the name must end in .3d1; marshook-import makes one from a mesh)`;
    }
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

  function start(model, shownName) {
    if (pending !== null) pending.api.stop();
    pending = null;
    const args = view ? ['--view'] : [];
    if (model) args.push('--model', '/model/' + model.name);
    const run = { view, model, pending: model !== null };
    run.accepted = (api) => {
      if (current !== null) current.stop();
      current = api;
      pending = null;
      delete document.body.dataset.dropRefused;
    };
    run.refused = (reason) => {
      if (pending === run) pending = null;
      refuse(`${shownName} is not shown: ${reason.replace(/\n/g, '; ')}` +
        (current !== null ? '. What was playing goes on.' : ''));
    };
    createMarshook({ arguments: args, marshookRun: run });
    // The new run's page script has run by now and set run.api.
    if (run.pending) pending = run;
    else current = run.api;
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
      start({ name: named, bytes }, named);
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
        refuse(problem + (current !== null ? '. What was playing goes on.' : ''));
        return;
      }
      start({ name: safeName(file.name), bytes }, file.name);
    }, (error) => {
      // A folder, a file gone or unreadable since it was picked up.
      refuse(`${file.name} cannot be read (${error.message || error.name})` +
        (current !== null ? '. What was playing goes on.' : ''));
    });
  });
})();

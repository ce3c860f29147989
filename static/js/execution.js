// The pages of a test run: of a case, the start page, one page per step and
// the summary; of a sequence, its own start page, then those of each of its
// cases, and its summary. The server keeps nothing of a run between its
// pages: the protocols under way and the time needed so far live here while
// the pages replace each other in the tab content, and every post carries
// them back. Times are kept in milliseconds and posted as {hours, minutes,
// seconds}; the server hands them to the page as {Duration: nanoseconds}.

import { fetchOK, fragmentURL, loadTab, readAsDataURL, segment, showFragment, showGenericError } from './common.js';
import { hideDialog } from './dialog.js';
import { wireEditors } from './editor.js';
import { refreshOpenTaskCount } from './task-count.js';

const formType = 'application/x-www-form-urlencoded';
const maxUploadBytes = 10 * 1024 * 1024;

// The run under way; null outside a run.
let run = null;
let ticker = 0;

function now() {
  return performance.now();
}

function readJSON(root, id) {
  const element = root.querySelector(`#${id}`);
  if (!element) {
    return null;
  }
  try {
    return JSON.parse(element.textContent);
  } catch {
    return null;
  }
}

function hms(ms) {
  const total = Math.max(0, Math.floor(ms / 1000));
  return { hours: Math.floor(total / 3600), minutes: Math.floor(total / 60) % 60, seconds: total % 60 };
}

function clockText(ms) {
  const { hours, minutes, seconds } = hms(ms);
  return [hours, minutes, seconds].map((n) => String(n).padStart(2, '0')).join(':');
}

// The run's address: the page of a run is always below the test's execute path.
function executeURL(suffix = '') {
  const url = new URL(`execute${suffix}`, window.location.href);
  url.search = '';
  return url;
}

// A time as the server hands it ({Duration: nanoseconds}) or as it is
// posted, in milliseconds.
function durationMs(d) {
  if (!d) {
    return 0;
  }
  if ('Duration' in d) {
    return Number(d.Duration) / 1e6;
  }
  return (((Number(d.hours) || 0) * 60 + (Number(d.minutes) || 0)) * 60 + (Number(d.seconds) || 0)) * 1000;
}

function clockMs(root) {
  const clock = root.querySelector('#execution-clock');
  return clock
    ? ((Number(clock.dataset.hours) * 60 + Number(clock.dataset.minutes)) * 60 + Number(clock.dataset.seconds)) * 1000
    : 0;
}

function newRun(root) {
  const startMs = clockMs(root);
  const sequence = readJSON(root, 'execution-sequence-protocol');
  return {
    key: runKey(root),
    protocol: readJSON(root, 'execution-protocol'),
    sequence,
    // Inside a sequence run "version" names the sequence's version.
    version: sequence ? String(sequence.TestVersion.TestVersion) : root.dataset.version,
    caseNr: root.dataset.case,
    inSequence: root.dataset.inSequence === 'true',
    totalMs: startMs,
    // The clock's reading when this page's part of the run began: a case of
    // a sequence run counts only its own time.
    baseMs: startMs,
    stepMs: [],
    step: 0,
    since: now(),
    paused: false,
  };
}

function runKey(root) {
  return `${executeURL().pathname}|${root.dataset.version}|${root.dataset.case}`;
}

// Counts the time since the last settlement into the run and its step.
function settle() {
  if (!run || run.paused) {
    return;
  }
  const t = now();
  const elapsed = t - run.since;
  run.since = t;
  run.totalMs += elapsed;
  if (run.step > 0) {
    run.stepMs[run.step - 1] = (run.stepMs[run.step - 1] || 0) + elapsed;
  }
}

function shownMs() {
  if (!run) {
    return 0;
  }
  return run.totalMs + (run.paused ? 0 : now() - run.since);
}

function pause() {
  settle();
  run.paused = true;
}

function resume() {
  run.paused = false;
  run.since = now();
}

function showClock(root) {
  const clock = root.querySelector('#execution-clock');
  if (clock && run) {
    clock.textContent = clockText(shownMs());
  }
}

function showPaused(root) {
  const button = root.querySelector('#execution-pause');
  const note = root.querySelector('#execution-paused');
  if (button) {
    button.textContent = run.paused ? button.dataset.textResume : button.dataset.textPause;
    button.setAttribute('aria-pressed', String(run.paused));
  }
  if (note) {
    note.classList.toggle('d-none', !run.paused);
  }
}

function wireClock(root) {
  window.clearInterval(ticker);
  ticker = window.setInterval(() => {
    if (!root.isConnected) {
      window.clearInterval(ticker);
      return;
    }
    showClock(root);
  }, 250);
  showClock(root);
  showPaused(root);
  root.querySelector('#execution-pause')?.addEventListener('click', () => {
    if (run.paused) {
      resume();
    } else {
      pause();
    }
    showClock(root);
    showPaused(root);
  });
}

// The abort dialog stops the clock while it is open; leaving goes back to
// the case's page and forgets the run.
function wireAbort(root) {
  const dialog = root.querySelector('#modal-execution-abort');
  if (!dialog) {
    return;
  }
  let pausedByDialog = false;
  dialog.addEventListener('show.bs.modal', () => {
    pausedByDialog = !run.paused;
    if (pausedByDialog) {
      pause();
    }
  });
  dialog.addEventListener('hidden.bs.modal', () => {
    if (pausedByDialog && run) {
      resume();
    }
    pausedByDialog = false;
  });
  dialog.querySelector('#execution-abort-confirm').addEventListener('click', (event) => {
    event.preventDefault();
    const target = event.currentTarget.href;
    pausedByDialog = false;
    hideDialog(dialog).then(() => {
      run = null;
      loadTab(target);
    });
  });
}

// The protocol as the server reads it: durations in their posted form, the
// time outside the steps as the rest of this case's share of the clock.
function protocolForPost() {
  const p = structuredClone(run.protocol);
  p.StepProtocols = (p.StepProtocols || []).map((s, i) => ({ ...s, NeededTime: hms(run.stepMs[i] || 0) }));
  const inSteps = run.stepMs.reduce((sum, ms) => sum + (ms || 0), 0);
  p.OtherNeededTime = hms(run.totalMs - run.baseMs - inSteps);
  return p;
}

function sequenceForPost() {
  if (!run.sequence) {
    return '';
  }
  const seq = structuredClone(run.sequence);
  seq.OtherNeededTime = hms(durationMs(seq.OtherNeededTime));
  return JSON.stringify(seq);
}

// The time of the sequence's own pages counts as its time outside the cases.
function chargeSequence() {
  settle();
  run.sequence.OtherNeededTime = hms(durationMs(run.sequence.OtherNeededTime) + run.totalMs - run.baseMs);
  run.baseMs = run.totalMs;
}

async function showAnswer(answer) {
  if (!answer) {
    return;
  }
  const html = await answer.text();
  if (answer.redirected) {
    // The save went through: the case's page follows, and the tasks of the
    // run's test are closed.
    run = null;
    window.clearInterval(ticker);
    const shown = new URL(answer.url);
    shown.searchParams.delete('fragment');
    window.history.pushState({ tab: true }, '', shown.href);
    refreshOpenTaskCount();
  }
  showFragment(html);
  window.scrollTo({ top: 0 });
}

function runFields(step) {
  settle();
  return new URLSearchParams({
    caseProtocol: run.protocol ? JSON.stringify(protocolForPost()) : '',
    seqProtocol: sequenceForPost(),
    duration: JSON.stringify(hms(run.totalMs)),
    step: String(step),
    version: run.version,
    case: run.caseNr,
    isInSequenceExecution: String(run.inSequence),
    fragment: 'true',
  });
}

async function post(step) {
  const answer = await fetchOK(executeURL(), { method: 'POST', headers: { 'Content-Type': formType }, body: runFields(step) });
  await showAnswer(answer);
}

function chosenResult(root) {
  const checked = root.querySelector('input[name="result"]:checked');
  return checked ? Number(checked.value) : 0;
}

function chooseResult(root, result) {
  const input = root.querySelector(`input[name="result"][value="${Number(result) || 0}"]`);
  if (input) {
    input.checked = true;
  }
}

// The SUT version select offers the project's versions of this case
// version; the variant select follows it.
function wireSUT(root) {
  const versions = readJSON(root, 'execution-sut-versions') || {};
  const versionSelect = root.querySelector('#execution-sut-version');
  const variantSelect = root.querySelector('#execution-sut-variant');
  if (!versionSelect || !variantSelect) {
    return;
  }
  const fillVariants = (chosen) => {
    const version = versions[versionSelect.value];
    const variants = (version && version.Variants) || [];
    variantSelect.replaceChildren();
    if (variants.length === 0) {
      variantSelect.append(new Option(variantSelect.dataset.textNone, ''));
    }
    for (const variant of variants) {
      variantSelect.append(new Option(variant.Name, variant.Name, false, variant.Name === chosen));
    }
  };
  if (versionSelect.dataset.chosen) {
    versionSelect.value = versionSelect.dataset.chosen;
  }
  fillVariants(variantSelect.dataset.chosen);
  versionSelect.addEventListener('change', () => fillVariants(''));
}

function wireStart(root) {
  // Only the step page's Back returns to a run under way; any other way to
  // the start page begins a new one.
  if (run && run.backToStart && run.key === runKey(root)) {
    settle();
    run.backToStart = false;
  } else {
    run = newRun(root);
    run.startHTML = root.outerHTML;
  }
  run.step = 0;
  wireSUT(root);
  const p = run.protocol;
  if (run.sequence) {
    // The sequence's start page chose these for every case of the run.
    p.SUTVersion = run.sequence.SUTVersion;
    p.SUTVariant = run.sequence.SUTVariant;
    p.IsAnonymous = run.sequence.IsAnonymous;
  }
  if (p.SUTVersion) {
    root.querySelector('#execution-sut-version').value = p.SUTVersion;
    root.querySelector('#execution-sut-version').dispatchEvent(new Event('change'));
    root.querySelector('#execution-sut-variant').value = p.SUTVariant;
  }
  root.querySelector('#execution-anonymous').checked = root.querySelector('#execution-anonymous').checked || p.IsAnonymous;
  showPreconditionResults(root, p.PreconditionResults);
  wireClock(root);
  wireAbort(root);
  root.querySelector('#execution-start-form').addEventListener('submit', (event) => {
    event.preventDefault();
    readPreconditionResults(root, p.PreconditionResults);
    if (!run.sequence) {
      readSUT(root, p);
    }
    post(0);
  });
}

function showPreconditionResults(root, results) {
  for (const input of root.querySelectorAll('[data-precondition]')) {
    const entry = (results || [])[Number(input.dataset.precondition)];
    if (entry) {
      input.value = entry.Result;
    }
  }
}

function readPreconditionResults(root, results) {
  for (const input of root.querySelectorAll('[data-precondition]')) {
    results[Number(input.dataset.precondition)].Result = input.value;
  }
}

function readSUT(root, protocol) {
  protocol.SUTVersion = root.querySelector('#execution-sut-version').value;
  protocol.SUTVariant = root.querySelector('#execution-sut-variant').value;
  protocol.IsAnonymous = root.querySelector('#execution-anonymous').checked;
}

// The sequence's start page: the tester chooses the SUT version, variant
// and anonymity of the whole run; its first case follows.
function wireSequenceStart(root) {
  run = newRun(root);
  wireSUT(root);
  const seq = run.sequence;
  wireClock(root);
  wireAbort(root);
  root.querySelector('#execution-start-form').addEventListener('submit', (event) => {
    event.preventDefault();
    readPreconditionResults(root, seq.PreconditionResults);
    readSUT(root, seq);
    chargeSequence();
    post(0);
  });
}

// The sequence's summary: its save stores the sequence protocol, then the
// sequence's page follows.
function wireSequenceSummary(root) {
  run = newRun(root);
  wireClock(root);
  wireAbort(root);
  const button = root.querySelector('#execution-save');
  root.querySelector('#execution-summary-form').addEventListener('submit', async (event) => {
    event.preventDefault();
    button.disabled = true;
    chargeSequence();
    const fields = runFields(Number(root.dataset.step));
    const saved = await fetchOK(executeURL(), { method: 'PUT', headers: { 'Content-Type': formType }, body: fields });
    if (!saved) {
      button.disabled = false;
      return;
    }
    await post(Number(root.dataset.step));
  });
}

function emptyStep() {
  return { NeededTime: { Duration: 0 }, ObservedBehavior: '', Result: 0, Comment: '', Visited: false };
}

function wireStep(root) {
  if (!run) {
    return;
  }
  settle();
  const k = Number(root.dataset.step);
  run.step = k;
  const steps = run.protocol.StepProtocols || (run.protocol.StepProtocols = []);
  while (steps.length < k) {
    steps.push(emptyStep());
  }
  const entry = steps[k - 1];
  if (entry.Visited) {
    chooseResult(root, entry.Result);
    root.querySelector('#execution-observed').value = entry.ObservedBehavior;
    root.querySelector('#execution-comment').value = entry.Comment;
  }
  const record = () => {
    steps[k - 1] = {
      ...steps[k - 1],
      ObservedBehavior: root.querySelector('#execution-observed').value,
      Result: chosenResult(root),
      Comment: root.querySelector('#execution-comment').value,
      Visited: true,
    };
  };
  wireClock(root);
  wireAbort(root);
  wireEditors(root);
  wireUploads(root);
  root.querySelector('#execution-step-form').addEventListener('submit', (event) => {
    event.preventDefault();
    record();
    post(k);
  });
  root.querySelector('#execution-back').addEventListener('click', async () => {
    record();
    if (k > 1) {
      post(k - 2);
      return;
    }
    settle();
    run.backToStart = true;
    if (run.sequence) {
      // The case's start page of a sequence run comes only from the post
      // that stored the case before it: it is shown again as it was.
      showFragment(run.startHTML);
      window.scrollTo({ top: 0 });
      return;
    }
    const start = executeURL();
    start.searchParams.set('version', run.version);
    await showAnswer(await fetchOK(fragmentURL(start.href)));
  });
}

function wireSummary(root) {
  if (!run) {
    return;
  }
  settle();
  run.step = 0;
  const n = Number(root.dataset.steps);
  const p = run.protocol;
  chooseResult(root, p.Result);
  root.querySelector('#execution-comment').value = p.Comment || '';
  const record = () => {
    p.Result = chosenResult(root);
    p.Comment = root.querySelector('#execution-comment').value;
  };
  wireClock(root);
  wireAbort(root);
  wireEditors(root);
  root.querySelector('#execution-summary-form').addEventListener('submit', (event) => {
    event.preventDefault();
    record();
    post(n + 1);
  });
  root.querySelector('#execution-back').addEventListener('click', () => {
    record();
    post(n - 1);
  });
}

function insertAtCursor(text, insert) {
  const start = text.selectionStart ?? text.value.length;
  const end = text.selectionEnd ?? start;
  const before = text.value.slice(0, start);
  const gap = before === '' || before.endsWith('\n') ? '' : '\n';
  text.value = `${before}${gap}${insert}${text.value.slice(end)}`;
  const cursor = before.length + gap.length + insert.length;
  text.setSelectionRange(cursor, cursor);
}

// Files are uploaded through the case's own run, also inside a sequence run.
function uploadURL(root) {
  if (!run || !run.sequence) {
    return executeURL('/upload');
  }
  return new URL(`../../testcases/${segment(root.dataset.test)}/execute/upload`, executeURL());
}

// Uploads the file into the project's uploads and writes its image into the
// text at the cursor.
async function upload(root, file, text) {
  if (file.size > maxUploadBytes) {
    showGenericError(root, root.dataset.textUploadFailed || file.name);
    return;
  }
  const name = file.name || 'screenshot.png';
  const answer = await fetchOK(uploadURL(root), {
    method: 'POST',
    headers: { 'Content-Type': formType },
    body: new URLSearchParams({ uploadSrc: await readAsDataURL(file), uploadName: name }),
  });
  if (!answer) {
    return;
  }
  const path = await answer.json();
  insertAtCursor(text, `![${name.replace(/[[\]]/g, '')}](${encodeURI(path)})`);
}

function wireUploads(root) {
  for (const text of root.querySelectorAll('[data-paste-upload]')) {
    text.addEventListener('paste', (event) => {
      const files = [...(event.clipboardData?.files || [])].filter((f) => f.type.startsWith('image/'));
      if (files.length === 0) {
        return;
      }
      event.preventDefault();
      for (const file of files) {
        upload(root, file, text);
      }
    });
  }
  for (const input of root.querySelectorAll('[data-upload-into]')) {
    const text = root.querySelector(`#${input.dataset.uploadInto}`);
    input.addEventListener('change', async () => {
      for (const file of input.files) {
        await upload(root, file, text);
      }
      input.value = '';
    });
  }
}

export const executionPages = {
  'execution-start': wireStart,
  'execution-step': wireStep,
  'execution-summary': wireSummary,
  'execution-sequence-start': wireSequenceStart,
  'execution-sequence-summary': wireSequenceSummary,
};

// The pages of a test run: of a case, the start page, one page per step and
// the summary; of a sequence, its own start page, then those of each of its
// cases, and its summary. The server keeps nothing of a run between its
// pages: the protocols under way and the time needed so far live here while
// the pages replace each other in the tab content, and every post carries
// them back. Times are kept in milliseconds and posted as {hours, minutes,
// seconds}; the server hands them to the page as {Duration: nanoseconds}.
//
// A run's start page names the run ("runID") and the row ids of its case
// and sequence; every post carries them, so that a save sent twice stores
// the run once, and a run goes on to its test when that is renamed during
// the run. The buttons of a page are disabled while its post is under way.
//
// A run that holds anything entered is not lost by accident: leaving the
// page asks first (leave-guard.js, with the run's abort dialog for the
// links inside the page), and a copy of the run with the page it is on is
// kept in the tab for its user (run-store.js), which the start page offers
// that user to resume after a reload, saying who left it, when and how far
// it got. Saving or aborting the run drops the copy.

import { fetchOK, fragmentURL, loadTab, projectPath, readAsDataURL, segment, showFragment, showGenericError,
         tabContent, withButtonsDisabled } from './common.js';
import { hideDialog } from './dialog.js';
import { wireEditors } from './editor.js';
import { guardLeaving } from './leave-guard.js';
import { dropRun, keepRun, keptRun, runStoreKey } from './run-store.js';
import { signedInName, signedInUser } from './session.js';
import { refreshOpenTaskCount } from './task-count.js';

const formType = 'application/x-www-form-urlencoded';
const maxUploadBytes = 10 * 1024 * 1024;

// The run under way; null outside a run.
let run = null;
let ticker = 0;
// Where a held link or history step goes once the abort dialog lets it.
let pendingLeave = null;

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

// The test of a page of a run by its kind and row id, which stay when the
// test is renamed; the execute address where a page names no row.
function testOfPage(root) {
  if (root.dataset.page.startsWith('execution-sequence-')) {
    return root.dataset.sequenceRow ? `testsequences/${root.dataset.sequenceRow}` : executeURL().pathname;
  }
  return root.dataset.caseRow ? `testcases/${root.dataset.caseRow}` : executeURL().pathname;
}

// Which page of which run the page is; the copy of a run names the page it
// was on by it.
function pageKey(root) {
  return `${testOfPage(root)}|${root.dataset.page}|${root.dataset.version}|${root.dataset.case}|${root.dataset.step}`;
}

// Where the copy of the user's run of this version is kept: by the run's
// test, inside a sequence run the sequence, whose version "version" names.
function storeKey(root, sequence, version) {
  const row = sequence ? root.dataset.sequenceRow : root.dataset.caseRow;
  const test = row ? `${sequence ? 'testsequences' : 'testcases'}/${row}` : executeURL().pathname;
  return runStoreKey(signedInUser(), test, version);
}

function newRun(root) {
  const startMs = clockMs(root);
  const sequence = readJSON(root, 'execution-sequence-protocol');
  const version = sequence ? String(sequence.TestVersion.TestVersion) : root.dataset.version;
  return {
    storeKey: storeKey(root, sequence, version),
    protocol: readJSON(root, 'execution-protocol'),
    sequence,
    version,
    caseNr: root.dataset.case,
    inSequence: root.dataset.inSequence === 'true',
    runID: root.dataset.runId || '',
    caseRow: root.dataset.caseRow || '',
    sequenceRow: root.dataset.sequenceRow || '',
    totalMs: startMs,
    // The clock's reading when this page's part of the run began: a case of
    // a sequence run counts only its own time.
    baseMs: startMs,
    stepMs: [],
    step: 0,
    since: now(),
    paused: false,
    // Whether the open abort dialog stopped the clock, rather than the tester.
    pausedByDialog: false,
    // Past its start page a sequence run holds the tester's choices and
    // perhaps stored case runs.
    dirty: Boolean(sequence) && root.dataset.page !== 'execution-sequence-start',
    // The address the browser shows during the run.
    address: window.location.href,
    // The key of the next page that goes on with this run instead of
    // beginning a new one: a start page shown again by Back, or the page of
    // a resumed run.
    goesOnAt: null,
  };
}

// The address of a run that begins names its test's row id too, so that a
// reload after the test was renamed comes to the test by its new name.
function addressWithRow() {
  const url = new URL(window.location.href);
  const [field, row] = run.sequence ? ['sequenceRow', run.sequenceRow] : ['caseRow', run.caseRow];
  if (!row || !url.pathname.endsWith('/execute') || url.searchParams.get(field) === row) {
    return;
  }
  url.searchParams.set(field, row);
  window.history.replaceState(window.history.state, '', url.href);
  run.address = url.href;
}

// Makes the run the page's: the run under way when the page goes on with
// it, else a new one. True when it goes on.
function adopt(root) {
  if (run && run.goesOnAt === pageKey(root)) {
    run.goesOnAt = null;
    settle();
    return true;
  }
  run = newRun(root);
  return false;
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

// Keeps the copy of a run that holds anything entered. Only the tester's
// own pause is kept: a run left while the abort dialog asked (a reload, a
// closed tab) resumes with its clock going.
function persist() {
  if (!run || !run.dirty) {
    return;
  }
  settle();
  const { since, goesOnAt, pausedByDialog, ...copy } = run;
  if (pausedByDialog) {
    copy.paused = false;
  }
  copy.leftBy = signedInName();
  copy.leftAt = new Date().toISOString();
  keepRun(run.storeKey, copy);
}

// The run is over: saved or aborted.
function forgetRun() {
  if (run) {
    dropRun(run.storeKey);
  }
  run = null;
  window.clearInterval(ticker);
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
    persist();
  });
}

// Abort dialogs that are still fading out: Bootstrap shows such a dialog
// again only in part, and its hidden event, which comes after, would close
// the new question's business (the clock, the held way out).
const closingDialogs = new WeakSet();

// What aborting loses: the whole run, or, past the first case of a sequence
// run, all but its cases stored so far, which stay stored as protocols
// ("Login stays stored as protocol 3; the rest of this run is lost.").
function abortText(text) {
  const stored = run?.sequence?.CaseExecutionProtocols || [];
  if (stored.length === 0) {
    return text.dataset.textNothing;
  }
  const parts = stored.map((id, i) => (i === 0 ? text.dataset.textKept : text.dataset.textKeptAlso)
    .replace('{case}', id.Test).replace('{number}', id.Protocol));
  const list = new Intl.ListFormat(document.documentElement.lang || 'en', { type: 'conjunction' });
  return `${list.format(parts)}${text.dataset.textRest}`;
}

// The abort dialog stops the clock while it is open. Its Abort button goes
// back to the test's page; a held link or history step goes where it was
// going. Either way the run is forgotten.
function wireAbort(root) {
  const dialog = root.querySelector('#modal-execution-abort');
  if (!dialog) {
    return;
  }
  dialog.addEventListener('hide.bs.modal', () => closingDialogs.add(dialog));
  dialog.addEventListener('show.bs.modal', () => {
    const text = dialog.querySelector('#modal-execution-abort-text');
    text.textContent = abortText(text);
    if (run && !run.paused) {
      pause();
      run.pausedByDialog = true;
    }
  });
  dialog.addEventListener('hidden.bs.modal', () => {
    closingDialogs.delete(dialog);
    if (run && run.pausedByDialog) {
      run.pausedByDialog = false;
      resume();
    }
    pendingLeave = null;
  });
  dialog.querySelector('#execution-abort-confirm').addEventListener('click', (event) => {
    event.preventDefault();
    const target = event.currentTarget.href;
    const leave = pendingLeave || (() => loadTab(target));
    run.pausedByDialog = false;
    hideDialog(dialog).then(() => {
      forgetRun();
      leave();
    });
  });
}

// Asks through the run's abort dialog before leave() leaves the run; a
// dialog that is still closing asks once it is closed.
function askToLeave(leave) {
  const dialog = tabContent().querySelector('#modal-execution-abort');
  const ask = () => {
    pendingLeave = leave;
    window.bootstrap.Modal.getOrCreateInstance(dialog).show();
  };
  if (closingDialogs.has(dialog)) {
    dialog.addEventListener('hidden.bs.modal', ask, { once: true });
  } else {
    ask();
  }
}

guardLeaving({
  active: () => Boolean(run && run.dirty && tabContent()?.querySelector('.vrn-execution #modal-execution-abort')),
  ask: askToLeave,
  address: () => run.address,
});
window.addEventListener('pagehide', persist);
document.addEventListener('visibilitychange', () => {
  if (document.visibilityState === 'hidden') {
    persist();
  }
});

// What every page of a run does once its run is settled: it remembers the
// page for the copy, keeps the clock and the abort dialog, and records
// every entry into the run as it is made (record, for the page's fields).
function enterPage(root, record) {
  run.page = root.outerHTML;
  run.pageKey = pageKey(root);
  run.where = root.querySelector('#execution-title')?.textContent.trim() || '';
  const progress = root.querySelector('#execution-progress');
  run.progress = progress ? { current: Number(progress.dataset.current), total: Number(progress.dataset.total) } : null;
  wireClock(root);
  wireAbort(root);
  const entered = () => {
    record();
    run.dirty = true;
    persist();
  };
  const form = root.querySelector('.vrn-execution-form');
  form?.addEventListener('input', entered);
  form?.addEventListener('change', entered);
  persist();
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

// The note that the page a saved run lands on shows: the stored protocol's
// number with a link to it. Made from the summary page before the answer
// replaces it; test is the name of the test the run was saved to, as the
// page it lands on names it.
function savedNote(root, kind) {
  const template = root.querySelector('#execution-saved-note');
  return (nr, test) => {
    const note = template.content.firstElementChild.cloneNode(true);
    const text = note.querySelector('[data-saved-text]');
    text.textContent = text.textContent.replace('{number}', nr);
    note.querySelector('[data-saved-link]').href = `${projectPath()}/protocols/${kind}/${segment(test)}/${nr}`;
    return note;
  };
}

// Shows the answer of a post. A redirected one is the page that the saved
// run lands on: the test's page, which then names the stored protocol
// (nr, else the "saved" value of the address the save was sent on to).
async function showAnswer(answer, { note = null, nr = null } = {}) {
  if (!answer) {
    return;
  }
  const html = await answer.text();
  let saved = null;
  let test = null;
  if (answer.redirected) {
    // The tasks of the run's test are closed now.
    forgetRun();
    const shown = new URL(answer.url);
    saved = nr || shown.searchParams.get('saved');
    // The test's page under the name it has now, renamed during the run or not.
    test = decodeURIComponent(shown.pathname.split('/').filter(Boolean).pop() || '');
    shown.searchParams.delete('fragment');
    shown.searchParams.delete('saved');
    window.history.pushState({ tab: true }, '', shown.href);
    refreshOpenTaskCount();
  }
  showFragment(html);
  if (note && saved) {
    tabContent().prepend(note(saved, test));
  }
  window.scrollTo({ top: 0 });
}

// What names the run and its test in every post.
function runNames() {
  return { runID: run.runID || '', caseRow: run.caseRow || '', sequenceRow: run.sequenceRow || '' };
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
    ...runNames(),
    fragment: 'true',
  });
}

// The buttons of the run's page, which wait while one of its posts is under way.
function pageButtons() {
  return tabContent()?.querySelectorAll('.vrn-execution button') || [];
}

// Posts the run on from its page. A post after the run was stored (the
// sequence's summary, after its PUT) keeps no copy of it.
async function post(step, { note = null, nr = null, stored = false } = {}) {
  if (!stored) {
    run.dirty = true;
    persist();
  }
  await withButtonsDisabled(pageButtons(), async () => {
    const answer = await fetchOK(executeURL(), { method: 'POST', headers: { 'Content-Type': formType }, body: runFields(step) });
    await showAnswer(answer, { note, nr });
  });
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

// Keyboard users start each step and the summary at the result buttons.
function focusResults(root) {
  root.querySelector('input[name="result"]:checked')?.focus({ preventScroll: true });
}

// The result the steps of a run add up to: the worst one recorded, Fail
// over Partially successful over Pass; Not applicable only where no step
// has one of those, and Not assessed where no step has any result.
const severity = [0, 2, 3, 4, 1];  // by result: Not assessed, Pass, Partially successful, Fail, Not applicable

function worstResult(steps) {
  let worst = 0;
  for (const s of steps || []) {
    if ((severity[s.Result] ?? 0) > severity[worst]) {
      worst = s.Result;
    }
  }
  return worst;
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

// Shows what the protocol holds of the start page's fields.
function showChoices(root, protocol, goesOn) {
  if (protocol.SUTVersion) {
    const version = root.querySelector('#execution-sut-version');
    version.value = protocol.SUTVersion;
    version.dispatchEvent(new Event('change'));
    root.querySelector('#execution-sut-variant').value = protocol.SUTVariant;
  }
  const anonymous = root.querySelector('#execution-anonymous');
  anonymous.checked = goesOn ? Boolean(protocol.IsAnonymous) : anonymous.checked || protocol.IsAnonymous;
  showPreconditionResults(root, protocol.PreconditionResults);
}

// What the offer says of the kept copy: who left it and when, how far it
// got and the time it had needed.
function describeKeptRun(offer, kept) {
  offer.querySelector('#execution-resume-where').textContent = kept.where;
  offer.querySelector('[data-resume-user]').textContent = kept.leftBy || '';
  const left = offer.querySelector('[data-resume-time]');
  if (kept.leftAt) {
    left.dateTime = kept.leftAt;
    left.textContent = new Date(kept.leftAt).toLocaleString(document.documentElement.lang || undefined,
                                                            { dateStyle: 'medium', timeStyle: 'short' });
  }
  const { current = 0, total = 0 } = kept.progress || {};
  const bar = offer.querySelector('#execution-resume-progress');
  bar.max = total || 1;
  bar.value = current;
  offer.querySelector('#execution-resume-percent').textContent = total ? `${Math.floor((current / total) * 100)}%` : '';
  offer.querySelector('#execution-resume-time').textContent = clockText(kept.totalMs || 0);
}

// Pause and Abort belong to a run that has begun; before its Start they
// are left out, from the tab order too.
function showRunButtons(root, begun) {
  for (const id of ['#execution-pause', '#execution-abort']) {
    root.querySelector(id)?.toggleAttribute('hidden', !begun);
  }
}

// Keyboard users start at the start page's Start button.
function focusStart(root) {
  root.querySelector('#execution-start')?.focus({ preventScroll: true });
}

// A start page that begins a run offers the user's kept copy of an unsaved
// run of the same version instead, until the tester resumes or discards
// it; meanwhile the page's own bar (the clock of a run not yet begun) is
// left out.
function offerKeptRun(root) {
  const kept = keptRun(run.storeKey);
  const offer = root.querySelector('#execution-resume');
  if (!kept || !kept.page || !offer) {
    return;
  }
  const form = root.querySelector('#execution-start-form');
  const bar = root.querySelector('#execution-bar');
  describeKeptRun(offer, kept);
  offer.hidden = false;
  form.hidden = true;
  // The bar lays itself out as flex, which outranks the hidden attribute.
  bar.classList.add('d-none');
  offer.querySelector('#execution-resume-run').addEventListener('click', () => {
    window.clearInterval(ticker);
    // The run goes on at this page's address. A copy from before run ids
    // were signed takes this page's id, which the save needs.
    const runID = /^[0-9a-f]{64}$/.test(kept.runID || '') ? kept.runID : run.runID;
    run = { ...kept, runID, address: run.address, since: now(), goesOnAt: kept.pageKey };
    showFragment(kept.page);
    window.scrollTo({ top: 0 });
  });
  offer.querySelector('#execution-resume-discard').addEventListener('click', () => {
    dropRun(run.storeKey);
    offer.hidden = true;
    form.hidden = false;
    bar.classList.remove('d-none');
    focusStart(root);
  });
  offer.querySelector('#execution-resume-run').focus({ preventScroll: true });
}

function wireStart(root) {
  const goesOn = adopt(root);
  if (!goesOn) {
    // What Back from the first step shows again inside a sequence run.
    run.startHTML = root.outerHTML;
    run.startKey = pageKey(root);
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
  showChoices(root, p, goesOn);
  enterPage(root, () => {
    readPreconditionResults(root, p.PreconditionResults);
    if (!run.sequence) {
      readSUT(root, p);
    }
  });
  showRunButtons(root, goesOn || run.inSequence);
  focusStart(root);
  if (!goesOn && !run.inSequence) {
    addressWithRow();
    offerKeptRun(root);
  }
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
  const goesOn = adopt(root);
  wireSUT(root);
  const seq = run.sequence;
  if (goesOn) {
    showChoices(root, seq, true);
  }
  enterPage(root, () => {
    readPreconditionResults(root, seq.PreconditionResults);
    readSUT(root, seq);
  });
  showRunButtons(root, goesOn);
  focusStart(root);
  if (!goesOn) {
    addressWithRow();
    offerKeptRun(root);
  }
  root.querySelector('#execution-start-form').addEventListener('submit', (event) => {
    event.preventDefault();
    readPreconditionResults(root, seq.PreconditionResults);
    readSUT(root, seq);
    chargeSequence();
    post(0);
  });
}

// The sequence's summary: its save stores the sequence protocol, then the
// sequence's page follows with the stored protocol's number.
function wireSequenceSummary(root) {
  adopt(root);
  enterPage(root, () => {});
  const note = savedNote(root, 'testsequences');
  root.querySelector('#execution-summary-form').addEventListener('submit', (event) => {
    event.preventDefault();
    chargeSequence();
    const fields = runFields(Number(root.dataset.step));
    withButtonsDisabled(pageButtons(), async () => {
      const saved = await fetchOK(executeURL(), { method: 'PUT', headers: { 'Content-Type': formType }, body: fields });
      if (!saved) {
        return;
      }
      const nr = saved.headers.get('savedProtocol');
      dropRun(run.storeKey);
      run.dirty = false;
      await post(Number(root.dataset.step), { note, nr, stored: true });
    });
  });
}

function emptyStep() {
  return { NeededTime: { Duration: 0 }, ObservedBehavior: '', Result: 0, Comment: '', Visited: false };
}

function wireStep(root) {
  if (!run) {
    return;
  }
  run.goesOnAt = null;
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
  enterPage(root, record);
  wireEditors(root);
  wireUploads(root, record);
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
    if (run.sequence) {
      // The case's start page of a sequence run comes only from the post
      // that stored the case before it: it is shown again as it was.
      run.goesOnAt = run.startKey;
      showFragment(run.startHTML);
      window.scrollTo({ top: 0 });
      return;
    }
    const start = executeURL();
    start.searchParams.set('version', run.version);
    start.searchParams.set('caseRow', run.caseRow || '');
    const answer = await fetchOK(fragmentURL(start.href));
    run.goesOnAt = run.startKey;
    await showAnswer(answer);
  });
  focusResults(root);
}

function wireSummary(root) {
  if (!run) {
    return;
  }
  run.goesOnAt = null;
  settle();
  run.step = 0;
  const n = Number(root.dataset.steps);
  const p = run.protocol;
  // Until the tester picks one, the run's result is what its steps say.
  if (!run.resultChosen) {
    p.Result = worstResult(p.StepProtocols);
  }
  chooseResult(root, p.Result);
  root.querySelector('#execution-comment').value = p.Comment || '';
  const record = () => {
    p.Result = chosenResult(root);
    p.Comment = root.querySelector('#execution-comment').value;
  };
  for (const input of root.querySelectorAll('input[name="result"]')) {
    input.addEventListener('change', () => { run.resultChosen = true; });
  }
  enterPage(root, record);
  wireEditors(root);
  const note = savedNote(root, 'testcases');
  root.querySelector('#execution-summary-form').addEventListener('submit', (event) => {
    event.preventDefault();
    record();
    post(n + 1, { note });
  });
  root.querySelector('#execution-back').addEventListener('click', () => {
    record();
    post(n - 1);
  });
  focusResults(root);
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
// text at the cursor; then the step records the text anew (record).
async function upload(root, file, text, record) {
  if (file.size > maxUploadBytes) {
    showGenericError(root, root.dataset.textUploadFailed || file.name);
    return;
  }
  const name = file.name || 'screenshot.png';
  const answer = await fetchOK(uploadURL(root), {
    method: 'POST',
    headers: { 'Content-Type': formType },
    body: new URLSearchParams({ uploadSrc: await readAsDataURL(file), uploadName: name, caseRow: run?.caseRow || '' }),
  });
  if (!answer) {
    return;
  }
  const path = await answer.json();
  // The server answers the address with each segment encoded already.
  insertAtCursor(text, `![${name.replace(/[[\]]/g, '')}](${path})`);
  if (run && text.isConnected) {
    record();
    run.dirty = true;
    persist();
  }
}

function wireUploads(root, record) {
  for (const text of root.querySelectorAll('[data-paste-upload]')) {
    text.addEventListener('paste', (event) => {
      const files = [...(event.clipboardData?.files || [])].filter((f) => f.type.startsWith('image/'));
      if (files.length === 0) {
        return;
      }
      event.preventDefault();
      for (const file of files) {
        upload(root, file, text, record);
      }
    });
  }
  // The file input is hidden: its button, which a keyboard reaches, opens it.
  for (const button of root.querySelectorAll('[data-upload-pick]')) {
    button.addEventListener('click', () => root.querySelector(`#${button.dataset.uploadPick}`).click());
  }
  for (const input of root.querySelectorAll('[data-upload-into]')) {
    const text = root.querySelector(`#${input.dataset.uploadInto}`);
    input.addEventListener('change', async () => {
      for (const file of input.files) {
        await upload(root, file, text, record);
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

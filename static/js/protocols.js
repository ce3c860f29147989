// The protocol list: the kind and the test chosen are kept in the cookies
// "type" and "selected" (so that the list and the print views open on them
// again), and the chosen test's protocols, newest first, are read from the
// JSON routes and shown as rows that link to their protocol pages.

import { fetchJSON, fetchOK, getCookie, projectPath, readJSONBlock, segment, setCookie } from './common.js';
import { showDates, showTimes } from './timeago.js';

function testNames(root, kind) {
  return readJSONBlock(root, `protocol-tests-${kind}`);
}

function fillTests(root, kind, selected) {
  const select = root.querySelector('#protocol-test');
  const none = select.options[0];
  select.replaceChildren(none);
  for (const name of testNames(root, kind)) {
    const option = new Option(name, name, false, name === selected);
    select.append(option);
  }
  if (!testNames(root, kind).includes(selected)) {
    select.value = '';
  }
}

// The row's next cell; a phone shows it under its heading, when it has one.
function cell(row, name, content, heading = '') {
  const td = row.insertCell();
  td.dataset.cell = name;
  if (heading) {
    td.dataset.label = heading;
  }
  if (content instanceof Node) {
    td.append(content);
  } else {
    td.textContent = content;
  }
  return td;
}

function protocolRow(root, kind, test, p) {
  const row = document.createElement('tr');
  row.dataset.protocol = p.ProtocolNr;
  const link = document.createElement('a');
  link.href = `${projectPath()}/protocols/${kind}/${segment(test)}/${p.ProtocolNr}`;
  link.dataset.tabLink = '';
  link.textContent = p.ProtocolNr;
  const texts = root.dataset;
  cell(row, 'nr', link);
  cell(row, 'version', p.TestVersion ? p.TestVersion.TestVersion : '', texts.textVersion);
  cell(row, 'sut', [p.SUTVersion, p.SUTVariant].filter(Boolean).join(' · '), texts.textSutVersion);
  const time = document.createElement('time');
  time.dateTime = p.ExecutionDate;
  time.dataset.timeago = '';
  time.textContent = p.ExecutionDate;
  cell(row, 'time', time);
  cell(row, 'tester', p.IsAnonymous ? texts.textAnonymous : p.UserName, texts.textTester);
  const names = readJSONBlock(root, 'protocol-result-names');
  const colors = readJSONBlock(root, 'protocol-result-colors');
  const badge = document.createElement('span');
  badge.className = `badge text-bg-${colors[p.Result] || 'secondary'}`;
  badge.textContent = names[p.Result] || '';
  cell(row, 'result', badge);
  return row;
}

// The rows of the test's protocols; their times shown by showTime.
async function showProtocols(root, kind, test, showTime = showTimes) {
  const rows = root.querySelector('#protocol-rows');
  const empty = root.querySelector('#protocol-empty');
  rows.replaceChildren();
  if (!test) {
    empty.textContent = root.dataset.textChoose;
    empty.hidden = false;
    return;
  }
  const protocols = await fetchJSON(`${projectPath()}/protocols/${kind}/${segment(test)}`);
  if (protocols === null) {
    return;
  }
  for (const p of protocols || []) {
    rows.append(protocolRow(root, kind, test, p));
  }
  empty.textContent = root.dataset.textNone;
  empty.hidden = rows.childElementCount > 0;
  showTime(rows);
}

// The print view of the chosen test's protocols follows the kind chosen.
function updatePrintLink(root, kind) {
  const link = root.querySelector('#button-print');
  if (link) {
    link.href = `${projectPath()}/protocols/${kind}/print`;
  }
}

export function wireProtocolList(root) {
  const type = root.querySelector('#protocol-type');
  const test = root.querySelector('#protocol-test');
  fillTests(root, type.value, root.dataset.selected);
  updatePrintLink(root, type.value);
  type.addEventListener('change', () => {
    setCookie('type', type.value);
    fillTests(root, type.value, getCookie('selected'));
    updatePrintLink(root, type.value);
    showProtocols(root, type.value, test.value);
  });
  test.addEventListener('change', () => {
    setCookie('type', type.value);
    setCookie('selected', test.value);
    showProtocols(root, type.value, test.value);
  });
  showProtocols(root, type.value, test.value);
}

// The print view of one test's protocols: the rows of the test the cookies
// chose, with the dates of the runs, and the button that opens the print
// dialog.
export function wireProtocolPrint(root) {
  showProtocols(root, root.dataset.kind, root.dataset.selected, showDates);
  for (const button of root.querySelectorAll('[data-action="print"]')) {
    button.addEventListener('click', () => window.print());
  }
}

// The file name of a download: the extended form when there is one.
function downloadName(disposition) {
  const extended = /filename\*=UTF-8''([^;]*)/i.exec(disposition || '');
  if (extended) {
    try {
      return decodeURIComponent(extended[1]);
    } catch {
      // the plain form below
    }
  }
  const plain = /filename="([^"]*)"/i.exec(disposition || '');
  return plain ? plain[1] : 'protocol.pdf';
}

// The PDF button asks for the file in the background, so that a refusal
// shows as a dialog on the page and a PDF arrives as a download.
export function wirePdfForm(root) {
  const form = root.querySelector('form[data-pdf-form]');
  if (!form) {
    return;
  }
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    const fields = new URLSearchParams(new FormData(form));
    fields.set('fragment', 'true');
    const answer = await fetchOK(form.action, {
      method: 'POST',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
      body: fields,
    });
    if (!answer) {
      return;
    }
    const url = URL.createObjectURL(await answer.blob());
    const link = document.createElement('a');
    link.href = url;
    link.download = downloadName(answer.headers.get('Content-Disposition'));
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  });
}

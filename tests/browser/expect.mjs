// Checks and steps the browser tests share (each check throws an Error that
// says what the page showed instead), screenshots, signing in, adding a
// step to a test case form, and the pages of a run. Waits scale with the
// machine's load (chromium.mjs).

import { scaled } from './chromium.mjs';

// The first element of the selector holds the text, now or within a few
// seconds: scripts fill many texts in after an answer that the test cannot
// wait for by itself.
export async function expectText(page, selector, want, timeout = scaled(5000)) {
  const element = page.locator(selector).first();
  const until = Date.now() + timeout;
  let got = (await element.textContent()).trim();
  while (!got.includes(want) && Date.now() < until) {
    await page.waitForTimeout(50);
    got = (await element.textContent()).trim();
  }
  if (!got.includes(want)) throw new Error(`${selector} shows ${JSON.stringify(got)}, not ${JSON.stringify(want)}`);
}

// The address, path and query, ends with suffix.
export function expectAddress(page, suffix) {
  const url = new URL(page.url());
  const got = url.pathname + url.search;
  if (!got.endsWith(suffix)) throw new Error(`the address is ${got}, not …${suffix}`);
}

// The address of a run under way is its test's execute address with the
// version and the row id of its test, which the run's page names, now or
// once the page's script set it.
export async function expectRunAddress(page, executePath, version, timeout = scaled(5000)) {
  const sequence = executePath.includes('/testsequences/');
  const row = await page.getAttribute('.vrn-execution', sequence ? 'data-sequence-row' : 'data-case-row');
  if (!/^[1-9][0-9]*$/.test(row || '')) throw new Error(`the run's page names the row ${JSON.stringify(row)}`);
  const suffix = `${executePath}?version=${version}&${sequence ? 'sequenceRow' : 'caseRow'}=${row}`;
  const until = Date.now() + timeout;
  while (!page.url().endsWith(suffix) && Date.now() < until) {
    await page.waitForTimeout(50);
  }
  expectAddress(page, suffix);
}

// The browser tab's title is the text, now or once the page's script set it
// for a page that came into the tabs.
export async function expectTitle(page, want, timeout = scaled(5000)) {
  try {
    await page.waitForFunction((title) => document.title === title, want, { timeout });
  } catch {
    throw new Error(`the title is ${JSON.stringify(await page.title())}, not ${JSON.stringify(want)}`);
  }
}

export function expectEqual(what, got, want) {
  const a = JSON.stringify(got);
  const b = JSON.stringify(want);
  if (a !== b) throw new Error(`${what} is ${a}, not ${b}`);
}

// A function that saves a screenshot of the whole page under the name into the folder.
export function screenshots(folder) {
  return (page, name) => page.screenshot({ path: `${folder}/${name}.png`, fullPage: true });
}

// The page shown has run its scripts. Module scripts run before the document
// is parsed to its end, so an element can be there before the script that
// handles it: a click on a sign-in form then posts it as a plain form, away
// from the page. Call it once an element shows that the page is the new one.
export async function loaded(page) {
  await page.waitForLoadState('domcontentloaded');
}

// Signs in through the navbar's dialog of the page shown, and waits for the
// page that the sign-in reloads.
export async function signIn(page, user, password) {
  await loaded(page);
  await page.click('#signin-button');
  await page.locator('#signin-modal').waitFor({ state: 'visible' });
  await page.fill('#inputIdentifier', user);
  await page.fill('#inputPassword', password);
  const requests = watchRequests(page);
  await page.evaluate(() => {
    window.signInEvents = [];
    for (const type of ['click', 'submit', 'invalid']) {
      document.addEventListener(type, (e) => window.signInEvents.push(`${type} on ${e.target.id || e.target.tagName}`), true);
    }
  });
  await page.click('#signin-submit');
  try {
    await page.locator('#navbar-user').waitFor({ state: 'visible' });
  } catch (e) {
    throw new Error(`${e.message}\nthe page shows instead: ${await signInState(page)}\nrequests: ${requests.report()}`);
  } finally {
    requests.stop();
  }
  await loaded(page);
}

// Records the page's requests from now on: each with its answer's status,
// its failure, or as still waiting.
function watchRequests(page) {
  const seen = new Map();
  const name = (r) => `${r.method()} ${new URL(r.url()).pathname}`;
  const started = (r) => seen.set(r, 'waiting');
  const finished = async (r) => {
    const answer = await r.response().catch(() => null);
    seen.set(r, answer ? String(answer.status()) : 'no answer');
  };
  const failed = (r) => seen.set(r, `failed: ${r.failure()?.errorText}`);
  page.on('request', started);
  page.on('requestfinished', finished);
  page.on('requestfailed', failed);
  return {
    report: () => [...seen].map(([r, state]) => `${name(r)} ${state}`).join('; ') || 'none',
    stop: () => {
      page.off('request', started);
      page.off('requestfinished', finished);
      page.off('requestfailed', failed);
    },
  };
}

// What a page shows where a signed-in navbar should be: its address, the
// dialog's alert and the state of its submit button.
async function signInState(page) {
  try {
    return await page.evaluate(() => {
      const error = document.querySelector('#signin-error');
      const submit = document.querySelector('#signin-submit');
      const modal = document.querySelector('#signin-modal');
      return JSON.stringify({
        address: location.href,
        title: document.title,
        dialog: modal ? modal.className : 'none',
        alert: error && !error.classList.contains('d-none') ? error.textContent : '',
        submitDisabled: submit ? submit.disabled : null,
        filled: [...document.querySelectorAll('#signin-form input')].map((i) => `${i.id}:${i.value.length}`),
        events: window.signInEvents || [],
        animations: modal ? modal.getAnimations({ subtree: true }).length : 0,
        body: document.body ? document.body.innerText.slice(0, 300) : '',
      });
    });
  } catch (e) {
    return `unreadable (${e.message})`;
  }
}

// Adds a step to the test case form shown, through its step dialog.
export async function addStep(page, action, expected) {
  await page.click('#button-add-step');
  await page.locator('#modal-teststep-edit').waitFor({ state: 'visible' });
  await page.fill('#inputStepAction', action);
  await page.fill('#inputStepExpected', expected);
  await page.click('#teststep-submit');
  await page.locator('#modal-teststep-edit').waitFor({ state: 'hidden' });
  await page.locator('.modal-backdrop').waitFor({ state: 'detached' });
}

// The page of the kind (its data-page) shows, with more of the selector.
export async function onPage(page, kind, extra = '') {
  await page.locator(`[data-page="${kind}"]${extra}`).waitFor();
  await loaded(page);
}

// The page of step k of a run shows.
export async function onStep(page, k) {
  await onPage(page, 'execution-step', `[data-step="${k}"]`);
}

// Picks the result (its number) on a run's step or summary page.
export async function chooseResult(page, result) {
  await page.click(`label[for="result-${result}"]`);
}

// Works through the steps of the case shown, from its first, with the
// results given, one a step.
export async function passSteps(page, results) {
  for (let k = 1; k <= results.length; k += 1) {
    await onStep(page, k);
    await chooseResult(page, results[k - 1]);
    await page.click('#execution-next');
  }
}

export async function expectChecked(page, result) {
  if (!(await page.isChecked(`#result-${result}`))) throw new Error(`the result ${result} is not the chosen one`);
}

// The field's value holds the text.
export async function expectValue(page, selector, want) {
  const got = await page.inputValue(selector);
  if (!got.includes(want)) throw new Error(`${selector} holds ${JSON.stringify(got)}, not ${JSON.stringify(want)}`);
}

// A small PNG, as a file the tester picks.
export const png = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAIAAAAmkwkpAAAAEklEQVR4nGP4z8DAwMDAwMDAAAAMAAFnMLmXAAAAAElFTkSuQmCC',
  'base64',
);

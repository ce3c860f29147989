// The settings, labels and members of a project in headless Chromium, the
// writes going to the server: alice opens the settings from the project's
// tabs, unticks Execute for the Tester role (a reload and GET P/roles show
// it), is refused a new role without a name, adds one and deletes it
// through its dialog; changes the description, the visibility and the
// image; renames a label; adds carol as a member, changes her role and
// removes her; and deletes her project Attic from its settings, landing on
// the explore list. Then dora, whose role in Cellar edits permissions and
// nothing else, finds the permission settings behind the Settings tab,
// where she may delete only the roles she could give, unticks Execute for
// the Manager, is refused the project settings, and on the members page is
// offered only such roles for carol (and the one carol holds), of which she
// gives her one. Run by settings_test.cpp:
//
//   node settings.mjs <site URL> <shots folder>
//
// The site holds alice's public projects Shop (bob its tester, the label
// smoke), Attic and Cellar (dora its Keeper, carol its Tester, and the role
// Looker that only looks and no one holds), and the user carol, who is no
// member of Shop. Exits with 0 when
// every step held; otherwise prints the failed step and exits 1.

import { launch, scaled } from './chromium.mjs';
import { expectAddress, expectEqual, expectText, screenshots, signIn } from './expect.mjs';

const [site, shots] = process.argv.slice(2);

const shot = screenshots(shots);
const browser = await launch();
let step = 'signing in as alice';
const pageErrors = [];

// A PNG of one pixel.
const pixel = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==', 'base64');

async function noBackdrop(page) {
  await page.locator('.modal-backdrop').waitFor({ state: 'detached' });
}

async function attributes(page, selector, name) {
  return page.locator(selector).evaluateAll((all, n) => all.map((e) => e.getAttribute(n)), name);
}

const testerExecute = 'tr[data-role="Tester"] input[data-permission="0"]';

try {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  page.setDefaultTimeout(scaled(20000));
  page.on('pageerror', (e) => pageErrors.push(e.message));
  await page.goto(`${site}/alice/Shop/dashboard/`);
  await signIn(page, 'alice', 'correct horse');

  step = 'opening the settings from the tabs';
  await page.click('#project-tabs [data-tab="settings"] a');
  await page.locator('[data-settings-tab="project"]').waitFor();
  expectAddress(page, '/alice/Shop/settings/project');
  expectEqual('the token', (await page.inputValue('#project-token')).length, 32);
  await shot(page, 'project-settings');

  step = 'going to the permission settings';
  await page.click('[data-settings-link="permission"]');
  await page.locator('[data-settings-tab="permission"]').waitFor();
  expectAddress(page, '/alice/Shop/settings/permission');
  expectEqual('the marked link', await attributes(page, '#settings-nav .active', 'data-settings-link'), ['permission']);
  expectEqual('the token on the permission page', await page.locator('#project-token').count(), 0);
  expectEqual('the roles', await attributes(page, '#role-matrix-rows tr', 'data-role'),
              ['Manager', 'Owner', 'Supervisor', 'Tester']);
  if (!(await page.isChecked(testerExecute))) throw new Error('the Tester may not execute to begin with');
  await shot(page, 'permission-settings');

  step = 'unticking Execute for the Tester';
  await page.uncheck(testerExecute);
  // The tab comes anew from the server once the roles are stored.
  await page.locator(testerExecute).evaluate((box) => { box.dataset.old = '1'; });
  await page.click('#button-save-roles');
  await page.locator(`${testerExecute}:not([data-old])`).waitFor();
  expectEqual('Execute of the Tester after the save', await page.isChecked(testerExecute), false);
  await page.reload();
  await page.locator('[data-settings-tab="permission"]').waitFor();
  expectEqual('Execute of the Tester after a reload', await page.isChecked(testerExecute), false);
  const roles = await page.evaluate(async () => (await fetch('/alice/Shop/roles')).json());
  expectEqual('Execute of the Tester in GET P/roles', roles.Tester.Permissions.Execute, false);
  expectEqual('DisplayProject of the Tester in GET P/roles', roles.Tester.Permissions.DisplayProject, true);
  await shot(page, 'tester-without-execute');

  step = 'saving a new role without a name';
  await page.click('#button-add-role');
  await page.locator('tr[data-new-role]').waitFor();
  await page.click('#button-save-roles');
  await page.locator('#modal-error').waitFor({ state: 'visible' });
  await expectText(page, '#modal-error-title', "Couldn't save roles.");
  await expectText(page, '#modal-error .modal-body', 'Every role needs a name.');
  await page.waitForTimeout(400);  // the fade-in
  await shot(page, 'role-refused');
  await page.click('#modal-error .btn-close');
  await noBackdrop(page);
  await page.click('tr[data-new-role] [data-drop-role]');
  expectEqual('new rows after dropping it', await page.locator('tr[data-new-role]').count(), 0);

  step = 'adding the role Reviewer and deleting it again';
  await page.click('#button-add-role');
  await page.fill('tr[data-new-role] [data-role-name]', 'Reviewer');
  await page.click('#button-save-roles');
  await page.locator('tr[data-role="Reviewer"]').waitFor();
  await page.click('[data-delete-role="Reviewer"]');
  await page.locator('#modal-delete-role').waitFor({ state: 'visible' });
  await expectText(page, '#delete-role-name', 'Reviewer');
  await page.click('#delete-role-confirm');
  await page.locator('tr[data-role="Reviewer"]').waitFor({ state: 'detached' });
  await noBackdrop(page);
  expectEqual('the roles', await attributes(page, '#role-matrix-rows tr', 'data-role'),
              ['Manager', 'Owner', 'Supervisor', 'Tester']);

  step = 'changing the description, the visibility and the image';
  await page.click('[data-settings-link="project"]');
  await page.locator('[data-settings-tab="project"]').waitFor();
  expectAddress(page, '/alice/Shop/settings/project');
  await page.fill('#inputProjectDesc', 'The web shop, renewed');
  await page.check('#visibility-internal');
  await page.setInputFiles('#settings-project-image-file', { name: 'logo.png', mimeType: 'image/png', buffer: pixel });
  await page.waitForFunction(() => document.getElementById('inputProjectLogo').value.startsWith('data:image/png'));
  await shot(page, 'settings-changed');
  await Promise.all([page.waitForEvent('load'), page.click('#project-settings-save')]);
  await page.locator('[data-settings-tab="project"]').waitFor();
  expectEqual('the description', await page.inputValue('#inputProjectDesc'), 'The web shop, renewed');
  expectEqual('the visibility', await page.isChecked('#visibility-internal'), true);
  await expectText(page, '#project-visibility', 'internal');
  const image = await page.getAttribute('#settings-project-image', 'src');
  expectEqual('the image', image, '/data/projects/alice/Shop/projectimage/image.png');
  expectEqual('the image loads', await page.evaluate(() => document.getElementById('settings-project-image').naturalWidth), 1);
  await shot(page, 'settings-saved');

  step = 'renaming the label smoke';
  await page.goto(`${site}/alice/Shop/testcases/`);
  await page.click('#button-manage-labels');
  await page.locator('#modal-manage-labels').waitFor({ state: 'visible' });
  const label = page.locator('#manage-labels-rows [data-label-row]').first();
  expectEqual('the label', await label.locator('[data-label-name]').inputValue(), 'smoke');
  await label.locator('[data-label-name]').fill('nightly');
  await page.click('#manage-labels-save');
  await page.locator('#modal-manage-labels').waitFor({ state: 'hidden' });
  await page.locator('[data-filter-label="nightly"]').waitFor();
  expectEqual('the chips', await attributes(page, '[data-filter-label]', 'data-filter-label'), ['nightly']);
  await noBackdrop(page);

  step = 'adding carol as a manager';
  await page.goto(`${site}/alice/Shop/members/`);
  await page.click('#button-add-member');
  await page.locator('#modal-add-member').waitFor({ state: 'visible' });
  await page.check('#candidate-carol');
  await page.selectOption('[data-candidate="carol"] [data-candidate-role]', 'Manager');
  await shot(page, 'member-adding');
  await page.click('#add-member-save');
  await page.locator('[data-member="carol"]').waitFor();
  await noBackdrop(page);
  expectEqual('the members', await attributes(page, '[data-member]', 'data-member'), ['alice', 'bob', 'carol']);
  expectEqual('carol\'s role', await page.inputValue('[data-member-role="carol"]'), 'Manager');

  step = 'making carol a tester';
  const changed = page.waitForResponse((r) => new URL(r.url()).pathname === '/alice/Shop/members/update');
  await page.selectOption('[data-member-role="carol"]', 'Tester');
  expectEqual('the answer to the role change', (await changed).status(), 200);
  await page.reload();
  await page.locator('[data-member="carol"]').waitFor();
  expectEqual('carol\'s role after a reload', await page.inputValue('[data-member-role="carol"]'), 'Tester');
  await shot(page, 'member-changed');

  step = 'removing carol';
  await page.click('[data-remove-member="carol"]');
  await page.locator('#modal-remove-member').waitFor({ state: 'visible' });
  await expectText(page, '#remove-member-name', 'carol');
  await page.click('#remove-member-confirm');
  await page.locator('[data-member="carol"]').waitFor({ state: 'detached' });
  await noBackdrop(page);
  expectEqual('the members', await attributes(page, '[data-member]', 'data-member'), ['alice', 'bob']);
  await shot(page, 'member-removed');

  step = 'deleting the project Attic';
  await page.goto(`${site}/alice/Attic/settings/project`);
  await page.click('#button-delete-project');
  await page.locator('#deleteProject').waitFor({ state: 'visible' });
  await page.waitForTimeout(400);  // the fade-in
  await shot(page, 'delete-project');
  await page.click('#buttonDeleteProject');
  await page.waitForURL(`${site}/explore/projects`);
  await page.locator('text=Shop').first().waitFor();
  expectEqual('projects named Attic', await page.locator('a:text-is("Attic")').count(), 0);
  await shot(page, 'project-deleted');

  step = 'signing in as dora, who keeps the roles of Cellar';
  await page.click('#navbar-user');
  await page.click('#signout-button');
  await page.locator('#signin-button').waitFor({ state: 'visible' });
  await page.goto(`${site}/alice/Cellar/dashboard/`);
  await signIn(page, 'dora', 'open sesame');

  step = 'opening the settings that dora may change';
  await page.click('#project-tabs [data-tab="settings"] a');
  await page.locator('[data-settings-tab="permission"]').waitFor();
  expectAddress(page, '/alice/Cellar/settings/permission');
  expectEqual('the settings links', await attributes(page, '[data-settings-link]', 'data-settings-link'), ['permission']);
  // Keeper is hers (held, so its delete is off); the others grant what she lacks.
  expectEqual('the roles dora may delete', await attributes(page, '[data-delete-role]', 'data-delete-role'),
              ['Keeper', 'Looker']);
  await shot(page, 'keeper-permission-settings');

  step = 'unticking Execute for the Manager as dora';
  const managerExecute = 'tr[data-role="Manager"] input[data-permission="0"]';
  await page.uncheck(managerExecute);
  await page.locator(managerExecute).evaluate((box) => { box.dataset.old = '1'; });
  await page.click('#button-save-roles');
  await page.locator(`${managerExecute}:not([data-old])`).waitFor();
  expectEqual('Execute of the Manager after the save', await page.isChecked(managerExecute), false);
  expectEqual('error dialogs', await page.locator('.modal.show').count(), 0);

  step = 'opening the project settings of Cellar as dora';
  await page.goto(`${site}/alice/Cellar/settings/project`);
  await expectText(page, 'h1', 'Unauthorized');
  await shot(page, 'keeper-project-settings-refused');

  step = 'giving carol the role Looker as dora';
  await page.goto(`${site}/alice/Cellar/members/`);
  await page.locator('[data-member-role="carol"]').waitFor();
  const offered = await page.locator('[data-member-role="carol"] option').evaluateAll((all) => all.map((o) => o.value));
  expectEqual('the roles offered for carol', offered, ['Keeper', 'Looker', 'Tester']);
  const given = page.waitForResponse((r) => new URL(r.url()).pathname === '/alice/Cellar/members/update');
  await page.selectOption('[data-member-role="carol"]', 'Looker');
  expectEqual('the answer to the role change', (await given).status(), 200);
  expectEqual('error dialogs', await page.locator('.modal.show').count(), 0);
  await shot(page, 'keeper-members');

  if (pageErrors.length) {
    step = 'running the page scripts';
    throw new Error(pageErrors.join('\n'));
  }
  console.log('changed settings, roles, labels and members and deleted a project');
} catch (e) {
  console.error(`failed at ${step}: ${e.message}`);
  if (pageErrors.length) console.error(`page errors:\n${pageErrors.join('\n')}`);
  process.exitCode = 1;
} finally {
  await browser.close();
}

// The member list's dialogs: adding users with a role each, removing a
// member and changing a member's role. Each sends its JSON values as form
// fields, asking for a fragment so that a refusal comes as a dialog with the
// server's reason, and reloads the list once the change is stored.

import { fragmentURL, loadTab, projectPath, sendForm } from './common.js';
import { hideDialog, wireConfirmation } from './dialog.js';

function reload() {
  return loadTab(window.location.href, { push: false });
}

function wireAdd(root) {
  const form = root.querySelector('#add-member-form');
  if (!form) {
    return;
  }
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    const members = [];
    const roles = [];
    for (const row of form.querySelectorAll('[data-candidate]')) {
      if (row.querySelector('[data-candidate-pick]').checked) {
        members.push(row.dataset.candidate);
        roles.push(row.querySelector('[data-candidate-role]').value);
      }
    }
    if (!members.length) {
      return;
    }
    const fields = { members: JSON.stringify(members), roles: JSON.stringify(roles) };
    if (await sendForm(fragmentURL(`${projectPath()}/members/add`), 'PUT', fields)) {
      await hideDialog(form);
      reload();
    }
  });
}

function wireRemove(root) {
  const dialog = root.querySelector('#modal-remove-member');
  if (!dialog) {
    return;
  }
  wireConfirmation({
    buttons: root.querySelectorAll('[data-remove-member]'),
    key: 'removeMember',
    dialog,
    nameSlot: '#remove-member-name',
    confirm: '#remove-member-confirm',
    act: (member) =>
      sendForm(fragmentURL(`${projectPath()}/members/remove`), 'DELETE', { members: JSON.stringify([member]) }),
    done: reload,
  });
}

function wireRoles(root) {
  for (const select of root.querySelectorAll('[data-member-role]')) {
    select.addEventListener('change', async () => {
      const fields = { member: JSON.stringify(select.dataset.memberRole), role: JSON.stringify(select.value) };
      if (!(await sendForm(fragmentURL(`${projectPath()}/members/update`), 'PATCH', fields))) {
        reload();
      }
    });
  }
}

export function wireMemberList(root) {
  wireAdd(root);
  wireRemove(root);
  wireRoles(root);
}

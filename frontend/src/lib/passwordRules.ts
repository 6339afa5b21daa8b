// The rules a new password must meet, shown as a checklist while it is typed.

export interface PasswordRule {
  key: 'minLength' | 'uppercase' | 'lowercase' | 'number' | 'special';
  label: string;
  test: (password: string) => boolean;
}

export const SPECIAL_CHARACTERS = '!@#$%^&*()_+-=[]{};\':"\\|,.<>/?';

export const PASSWORD_RULES: readonly PasswordRule[] = [
  { key: 'minLength', label: 'Al menos 8 caracteres', test: (p) => [...p].length >= 8 },
  { key: 'uppercase', label: 'Una letra mayúscula', test: (p) => /[A-Z]/.test(p) },
  { key: 'lowercase', label: 'Una letra minúscula', test: (p) => /[a-z]/.test(p) },
  { key: 'number', label: 'Un número', test: (p) => /[0-9]/.test(p) },
  {
    key: 'special',
    label: 'Un carácter especial (!@#$%^&*)',
    test: (p) => [...p].some((ch) => SPECIAL_CHARACTERS.includes(ch)),
  },
];

export interface PasswordRuleResult {
  key: PasswordRule['key'];
  label: string;
  passed: boolean;
}

/** Each rule with its result, in the rules' order. */
export function checkPasswordRules(password: string): PasswordRuleResult[] {
  return PASSWORD_RULES.map((rule) => ({ key: rule.key, label: rule.label, passed: rule.test(password) }));
}

/** True when every rule passes. */
export function isPasswordValid(password: string): boolean {
  return PASSWORD_RULES.every((rule) => rule.test(password));
}

import { tr } from '@/lib/i18n';

export interface PasswordStrength {
  ok: boolean;
  score: 0 | 1 | 2 | 3;
  label: string;
  hint: string;
}

export function passwordStrength(text: string): PasswordStrength {
  const n = Array.from(text).length;
  if (n === 0) {
    return { ok: false, score: 0, label: tr('Kein Passwort', 'No password'), hint: tr('Mindestens 10 Zeichen erforderlich.', 'At least 10 characters required.') };
  }
  if (n < 10) {
    return {
      ok: false,
      score: 0,
      label: tr('Zu kurz', 'Too short'),
      hint: tr(`Noch ${10 - n} Zeichen bis zur Mindestlänge von 10.`, `${10 - n} more characters to the minimum length of 10.`),
    };
  }
  let classes = 0;
  if (/[a-z]/.test(text)) classes++;
  if (/[A-Z]/.test(text)) classes++;
  if (/[0-9]/.test(text)) classes++;
  if (/[^a-zA-Z0-9]/.test(text)) classes++;
  if (n >= 16 && classes >= 3) {
    return {
      ok: true,
      score: 3,
      label: tr('Sehr stark', 'Very strong'),
      hint: tr('Hohe Entropie – gut geeignet für lokale AES-256-GCM-Verschlüsselung.', 'High entropy – well suited for local AES-256-GCM encryption.'),
    };
  }
  if (n >= 12 && classes >= 2) {
    return {
      ok: true,
      score: 2,
      label: tr('Stark', 'Strong'),
      hint: tr('Solide Passphrase. Noch stärker mit Sonderzeichen oder zusätzlichen Wörtern.', 'Solid passphrase. Even stronger with special characters or extra words.'),
    };
  }
  return {
    ok: true,
    score: 1,
    label: tr('Ausreichend', 'Sufficient'),
    hint: tr('Mindestlänge erfüllt. Kombiniere Groß-/Kleinbuchstaben, Zahlen oder mehrere Wörter.', 'Minimum length met. Combine upper/lower case, numbers or several words.'),
  };
}

'use client';
// The loyalty-cards page: cards kept on this device, shown with their barcodes at the checkout.
import { Camera, CreditCard } from 'lucide-react';
import { useRef, useState, useSyncExternalStore, type ChangeEvent, type FormEvent } from 'react';
import { EmptyState, Field, FormActions, PageHeader, Sheet, useFormErrors } from '@/components/ui';
import { tr } from '@/lib/i18n';
import { barcodeFor, type Barcode, type CardFormat } from './barcode';
import {
  cardFormats, cardsStorageKey, checkCardDraft, deleteCard, fullLimitMessage, maskedNumber, maxCards, readCards, saveCard, writeCards,
  type LoyaltyCard,
} from './cards';
import { barcodeDetectorAvailable, scanBarcode } from './scan';
import './cards.css';

function formatLabel(format: CardFormat): string {
  switch (format) {
    case 'auto': return tr('Automatisch', 'Automatic');
    case 'ean13': return tr('EAN-13 (13 Ziffern)', 'EAN-13 (13 digits)');
    case 'code128': return 'Code 128';
    case 'text': return tr('Nur Nummer anzeigen', 'Show number only');
  }
}

/** The barcode as SVG: 10 modules of quiet zone on each side, 4 units above and below the bars. */
export function BarcodeSvg({ barcode, name }: { barcode: Barcode; name: string }) {
  const width = barcode.modules.length + 20;
  const bars: { x: number; w: number }[] = [];
  for (let i = 0; i < barcode.modules.length; i++) {
    if (barcode.modules[i] !== '1') continue;
    const last = bars[bars.length - 1];
    if (last && last.x + last.w === 10 + i) last.w += 1;
    else bars.push({ x: 10 + i, w: 1 });
  }
  return (
    <svg className="card-barcode" viewBox={`0 0 ${width} 60`} preserveAspectRatio="none" role="img" aria-label={tr(`Strichcode für ${name}`, `Barcode for ${name}`)}>
      <rect x="0" y="0" width={width} height="60" fill="#fff" />
      {bars.map((bar) => <rect key={bar.x} x={bar.x} y="4" width={bar.w} height="52" fill="#000" />)}
    </svg>
  );
}

// The stored list, read again whenever its text changes (here or in another tab).
const listeners = new Set<() => void>();
function subscribeCards(listener: () => void): () => void {
  listeners.add(listener);
  globalThis.addEventListener?.('storage', listener);
  return () => {
    listeners.delete(listener);
    globalThis.removeEventListener?.('storage', listener);
  };
}
let cache: { raw: string | null; cards: LoyaltyCard[] } | null = null;
function cardsSnapshot(): LoyaltyCard[] {
  let raw: string | null;
  try {
    raw = globalThis.localStorage?.getItem(cardsStorageKey) ?? null;
  } catch {
    raw = null;
  }
  if (!cache || cache.raw !== raw) cache = { raw, cards: readCards() };
  return cache.cards;
}
const noCards: LoyaltyCard[] = [];
const staticSubscribe = () => () => {};

type Dialog = { kind: 'view'; id: string } | { kind: 'edit'; id: string | null } | null;

export function LoyaltyCards() {
  const cards = useSyncExternalStore(subscribeCards, cardsSnapshot, () => noCards);
  const canScan = useSyncExternalStore(staticSubscribe, barcodeDetectorAvailable, () => false);
  const [dialog, setDialog] = useState<Dialog>(null);

  const viewed = dialog?.kind === 'view' ? cards.find((c) => c.id === dialog.id) ?? null : null;
  const edited = dialog?.kind === 'edit' && dialog.id ? cards.find((c) => c.id === dialog.id) ?? null : null;

  const closeDialog = () => setDialog(null);
  // The view closes first, so focus is back on its tile when the form opens and returns there after it.
  const editFromView = (id: string) => {
    setDialog(null);
    setTimeout(() => setDialog({ kind: 'edit', id }), 0);
  };

  const store = (next: LoyaltyCard[]): boolean => {
    if (!writeCards(next)) return false;
    for (const listener of [...listeners]) listener();
    return true;
  };

  return (
    <div className="rec-page cards-page">
      <PageHeader
        title={tr('Kundenkarten', 'Loyalty cards')}
        text={tr(
          'Deine Kundenkarten an einem Ort. An der Kasse antippen und den Strichcode scannen lassen. Die Nummern bleiben auf diesem Gerät.',
          'Your loyalty cards in one place. Tap at the checkout and let them scan the barcode. The numbers stay on this device.',
        )}
        action={tr('Karte hinzufügen', 'Add card')}
        onAction={() => setDialog({ kind: 'edit', id: null })}
      />
      {cards.length === 0 ? (
        <EmptyState>
          <CreditCard size={20} strokeWidth={1.75} aria-hidden />
          {tr('Noch keine Kundenkarte. Füge zum Beispiel deine Payback- oder Supermarkt-Karte hinzu.', 'No loyalty card yet. Add your Payback or supermarket card, for example.')}
        </EmptyState>
      ) : (
        <ul className="cards-grid">
          {cards.map((card) => (
            <li key={card.id}>
              <button type="button" className="card-tile" onClick={() => setDialog({ kind: 'view', id: card.id })}>
                <span className="rec-icon" aria-hidden><CreditCard size={18} strokeWidth={1.75} /></span>
                <span className="card-tile-name">{card.name}</span>
                <span className="card-tile-number">{maskedNumber(card.number)}</span>
              </button>
            </li>
          ))}
        </ul>
      )}
      {viewed ? <CardView card={viewed} close={() => setDialog(null)} edit={() => editFromView(viewed.id)} /> : null}
      {dialog?.kind === 'edit' ? (
        <CardForm
          card={edited}
          canScan={canScan}
          close={closeDialog}
          save={(card) => {
            const next = saveCard(cards, card);
            if (next.length > maxCards) return fullLimitMessage();
            if (!store(next)) return tr('Die Karte konnte nicht gespeichert werden.', 'The card could not be saved.');
            closeDialog();
            return null;
          }}
          remove={edited ? () => {
            if (!store(deleteCard(cards, edited.id))) return tr('Die Karte konnte nicht gelöscht werden.', 'The card could not be deleted.');
            setDialog(null);
            return null;
          } : undefined}
        />
      ) : null}
    </div>
  );
}

function CardView({ card, close, edit }: { card: LoyaltyCard; close: () => void; edit: () => void }) {
  const barcode = barcodeFor(card.number, card.format);
  return (
    <Sheet title={card.name} close={close}>
      <div className="card-view">
        {barcode ? <BarcodeSvg barcode={barcode} name={card.name} /> : <p className="muted">{tr('Diese Karte wird nur als Nummer angezeigt.', 'This card is shown as a number only.')}</p>}
        <p className="card-view-number">{card.number}</p>
        <p className="muted">{tr('Tipp: Dreh die Bildschirmhelligkeit hoch, dann klappt das Scannen besser.', 'Tip: turn up the screen brightness so scanning works better.')}</p>
        <div className="rec-actions">
          <span className="rec-actions-spacer" />
          <button type="button" className="button ghost" onClick={edit}>{tr('Bearbeiten', 'Edit')}</button>
          <button type="button" className="button primary" onClick={close}>{tr('Fertig', 'Done')}</button>
        </div>
      </div>
    </Sheet>
  );
}

function CardForm({ card, canScan, close, save, remove }: {
  card: LoyaltyCard | null;
  canScan: boolean;
  close: () => void;
  /** Stores the card; a message when it could not be stored. */
  save: (card: LoyaltyCard) => string | null;
  remove?: () => string | null;
}) {
  const { formRef, errors, show } = useFormErrors<'name' | 'number'>();
  const [number, setNumber] = useState(card?.number ?? '');
  const [scanNote, setScanNote] = useState('');
  const [failure, setFailure] = useState('');
  const fileRef = useRef<HTMLInputElement>(null);

  const onSubmit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    const data = new FormData(event.currentTarget);
    const checked = checkCardDraft({
      id: card?.id, name: String(data.get('name') ?? ''), number, format: String(data.get('format') ?? '') as CardFormat,
    });
    if (!checked.ok) {
      show({ [checked.field]: checked.message });
      return;
    }
    show({});
    setFailure(save(checked.card) ?? '');
  };

  const onPhoto = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    event.target.value = '';
    if (!file) return;
    const result = await scanBarcode(file);
    if (result.kind === 'found') {
      setNumber(result.value);
      setScanNote(tr('Nummer erkannt – bitte kurz prüfen.', 'Number found – please check it.'));
    } else if (result.kind === 'none') {
      setScanNote(tr('Auf dem Foto wurde kein Strichcode gefunden. Tipp die Nummer ab.', 'No barcode was found on the photo. Type the number in.'));
    } else {
      setScanNote(tr('Das Foto konnte nicht gelesen werden. Tipp die Nummer ab.', 'The photo could not be read. Type the number in.'));
    }
  };

  return (
    <Sheet title={card ? tr('Karte bearbeiten', 'Edit card') : tr('Karte hinzufügen', 'Add card')} close={close}>
      <form ref={formRef} className="rec-form" onSubmit={onSubmit} noValidate>
        <Field label="Name" error={errors.name} wide>
          <input type="text" name="name" required maxLength={60} defaultValue={card?.name ?? ''} placeholder={tr('z. B. Payback', 'e.g. Payback')} />
        </Field>
        <Field label={tr('Kartennummer', 'Card number')} error={errors.number} hint={scanNote || undefined} wide>
          <input
            type="text" name="number" required maxLength={64} spellCheck={false} autoComplete="off" value={number}
            onChange={(e) => setNumber(e.target.value)}
          />
        </Field>
        {canScan ? (
          <div className="rec-wide">
            <button type="button" className="button" onClick={() => fileRef.current?.click()}>
              <Camera size={17} strokeWidth={1.75} aria-hidden />
              {tr('Strichcode fotografieren', 'Take a photo of the barcode')}
            </button>
            <input ref={fileRef} type="file" accept="image/*" capture="environment" hidden tabIndex={-1} aria-hidden onChange={(e) => { void onPhoto(e); }} />
          </div>
        ) : null}
        <Field label={tr('Strichcode', 'Barcode')} wide>
          <select name="format" defaultValue={card?.format ?? 'auto'}>
            {cardFormats.map((format) => <option key={format} value={format}>{formatLabel(format)}</option>)}
          </select>
        </Field>
        {failure ? <p className="rec-field-error rec-wide" role="alert">{failure}</p> : null}
        <div className="rec-wide">
          <FormActions close={close} onDelete={remove ? () => setFailure(remove() ?? '') : undefined} />
        </div>
      </form>
    </Sheet>
  );
}

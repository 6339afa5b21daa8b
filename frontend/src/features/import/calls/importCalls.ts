// The import's use of the bridge: the dry run, the import (followed as a job of the
// community and session that started it), the template, and the mappers from the answers
// to what the page's cards show. Amounts stay in cents.

import {
  PaymentImport,
  type ImportAnswer,
  type ImportRequest,
  type ValidateImportAnswer,
  type ValidationIssue,
} from '../../../lib/calls/paymentImport';
import { base64Bytes, saveFile } from '../../../lib/download';
import { followJob, type FollowedJob } from '../../../lib/followedJob';
import { noteLedgerChanged } from '../../../stores/ledgerChanges';
import { issueText, itemErrorText, notesText, verificationText } from '../model/importText';

const XLSX_TYPE = 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet';
const TEMPLATE_NAME = 'plantilla_importacion.xlsx';
const MISSING_FIELD: Record<string, string> = { email: 'Correo electrónico', phone: 'Teléfono' };

export const validateWorkbook = (request: ImportRequest) => PaymentImport.ValidatePaymentsImport(request);

/**
 * Runs the import (a call that may take minutes), followed (lib/followedJob.ts): its answer, or
 * its refusal, reaches the page only while the community and session that started it hold
 * the window. The payments it wrote are noted as changed in that community all the same.
 */
export const importWorkbook = (request: ImportRequest): FollowedJob<ImportAnswer> =>
  followJob(() => PaymentImport.ImportPayments(request), {
    onAnswer: (_answer, owner) => noteLedgerChanged(owner?.community ?? null),
  });

/** Downloads the import template and saves it; a failure saves nothing and says nothing. */
export async function saveImportTemplate(): Promise<void> {
  try {
    const answer = await PaymentImport.DownloadImportTemplate({});
    saveFile(base64Bytes(answer.fileBase64), answer.fileName || TEMPLATE_NAME, XLSX_TYPE);
  } catch {
    // The template download fails without a word.
  }
}

function dash(value: string | undefined): string {
  return value ? value : '—';
}

export interface IssueRow {
  /** The sheet row, "—" for an issue of the whole sheet. */
  index: number | string;
  house: string;
  detail: string;
}

export interface IncompleteHouseRow {
  houseId: string;
  ownerName: string;
  missing: string;
  impact: string;
}

export interface ValidationView {
  description: string;
  targetYear: number;
  preview: ValidateImportAnswer['preview'];
  errors: IssueRow[];
  warnings: IssueRow[];
  incompleteHouses: IncompleteHouseRow[];
}

function issueRow(issue: ValidationIssue): IssueRow {
  return { index: issue.index > 0 ? issue.index : '—', house: dash(issue.houseId), detail: issueText(issue) };
}

function validationDescription({ errors, warnings }: ValidateImportAnswer): string {
  if (errors.length > 0) return 'Corrija los errores antes de poder importar.';
  if (warnings.length > 0) return 'Revise las advertencias. Puede continuar con la importación previa confirmación.';
  return 'El archivo es válido. Puede continuar con la importación.';
}

/** The dry run's answer as its card shows it. */
export function toValidationView(answer: ValidateImportAnswer): ValidationView {
  return {
    description: validationDescription(answer),
    targetYear: answer.preview.targetYear,
    preview: answer.preview,
    errors: answer.errors.map(issueRow),
    warnings: answer.warnings.map(issueRow),
    incompleteHouses: answer.incompleteHouses.map((h) => ({
      houseId: h.houseId,
      ownerName: h.ownerName,
      missing: h.missingFields.map((f) => MISSING_FIELD[f] ?? f).join(', '),
      impact: h.impact,
    })),
  };
}

export interface FailedRow {
  index: number;
  house: string;
  resident: string;
  phone: string;
  email: string;
  detail: string;
}

export interface ImportResultView {
  answer: ImportAnswer;
  failed: FailedRow[];
  /** Rows none of whose writes failed but some of whose writes are not known to be stored. */
  unconfirmed: FailedRow[];
  noted: FailedRow[];
  /** The verification's lines, by severity; null without a verification. */
  verification: { critical: string[]; warning: string[] } | null;
  /** Some row has an error, is unconfirmed or has details: the CSV report is offered. */
  hasReport: boolean;
}

/** The import's answer as its card shows it. */
export function toImportResultView(answer: ImportAnswer): ImportResultView {
  const items = answer.items ?? [];
  const row = (i: (typeof items)[number], detail: string): FailedRow => ({
    index: i.index,
    house: dash(i.houseId),
    resident: dash(i.residentName),
    phone: dash(i.phone),
    email: dash(i.email),
    detail,
  });
  const unsure = (i: (typeof items)[number]) => !i.error && i.status === 'unconfirmed';
  // A failed row's notes say which of its writes are not stored (or not known to be).
  const failed = items.filter((i) => i.error).map((i) => row(i, itemErrorText(i)));
  const unconfirmed = items.filter(unsure).map((i) => row(i, notesText(i.notes)));
  const noted = items
    .filter((i) => !i.error && !unsure(i))
    .map((i) => row(i, notesText(i.notes)))
    .filter((r) => r.detail);
  const issues = answer.verification?.issues ?? [];
  const verification = answer.verification;
  const line = (i: (typeof issues)[number]) =>
    `${verification ? verificationText(i, verification) : i.message}${i.houseId ? ` (Casa ${i.houseId})` : ''}`;
  return {
    answer,
    failed,
    unconfirmed,
    noted,
    verification: answer.verification
      ? {
          critical: issues.filter((i) => i.severity === 'CRITICAL').map(line),
          warning: issues.filter((i) => i.severity === 'WARNING').map(line),
        }
      : null,
    hasReport: failed.length + unconfirmed.length + noted.length > 0,
  };
}
